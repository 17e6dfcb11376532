/*
 * Tests speech recognition in three layers: the level a buffer maps to, the recogniser hearing
 * rendered speech with one model per language, and SpeechRecognitionManager's recording life. The
 * manager tests run on the DrivenSpeechTest fixture, whose clock, timers and log are driven by
 * hand. Each recording starts with startRecording, waits until the start is done, then flushes the
 * timers before anything is checked. Silence is judged on timer ticks against a timeout of 30 s,
 * which drops to 3 s once text is heard. Test-only overrides for capture volume, permission
 * answers and model search paths are set through static calls and must be reset before the test
 * ends.
 */
#include "SpeechTestSupport.h"

#include "conversation/speech/EspeakSynthesisEngine.h"
#include "conversation/speech/PocketSphinxModel.h"
#include "conversation/speech/SpeechAudioEngine.h"
#include "conversation/speech/SpeechLocale.h"
#include "conversation/speech/SpeechPermissions.h"
#include "conversation/speech/SpeechRecognitionManager.h"
#include "conversation/speech/SpeechRecognitionRequest.h"
#include "conversation/speech/SpeechRecognitionTask.h"
#include "conversation/speech/SpeechRecognizer.h"
#include "support/SoundDevices.h"

#include <QSignalSpy>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>

namespace {
// Speech as the engine renders it, for the recogniser to hear.
QList<PcmBuffer> renderSpeech(const QString &text)
{
    // The utterance uses an en-US voice, the same language the recognisers below are made for, and
    // renderedAudio hands it back as the list of buffers to feed in order.
    SpeechUtterance utterance;
    utterance.text = text;
    utterance.voice = SpeechVoice::forLanguage(QStringLiteral("en-US"));
    return renderedAudio(utterance);
}

// How many words of the hypothesis were said.
int sharedWords(const QString &hypothesis, const QString &said)
{
    // Lowercased and split on anything but a to z and the apostrophe, so case and punctuation
    // never count: "Hello world." and "hello, World!" both give {hello, world}. As a set, a
    // repeated word counts once.
    const auto words = [](const QString &text) {
        QStringList list = text.toLower().split(QRegularExpression(QStringLiteral("[^a-z']+")), Qt::SkipEmptyParts);
        return QSet<QString>(list.begin(), list.end());
    };
    // The size of the intersection: the distinct words the two texts share.
    return int((words(hypothesis) & words(said)).size());
}

// A constant value v has an RMS of |v|, so its level in dB is 20·log10(|v|): 0.0005 gives about
// -66 dB, and 1.0 gives 0 dB.
PcmBuffer constantBuffer(float value, qsizetype frames = 1024)
{
    return PcmBuffer(16000, 1, QList<float>(frames, value));
}

// A 440 Hz sine at 16 kHz has an RMS of about amplitude/√2, about 3 dB below its peak, so
// amplitude 1 sits near -3 dB and amplitude 0.5 near -9 dB.
PcmBuffer sineBuffer(float amplitude, qsizetype frames = 1024)
{
    QList<float> samples(frames);
    for (qsizetype i = 0; i < frames; ++i)
        samples[i] = amplitude * float(std::sin(2.0 * M_PI * 440.0 * double(i) / 16000.0));
    return PcmBuffer(16000, 1, samples);
}

// The expected values fit a straight line from 0.4 at -36 dB to 1 at 0 dB, which is 1/60 per dB
// and reaches 0 at -60 dB. So -3 dB gives 0.95, and -66 dB is held at 0.
TEST(SpeechLevel, DecibelsBelowFullScaleMapToZeroToOne)
{
    EXPECT_EQ(SpeechRecognitionManager::level(constantBuffer(0.0f)), 0.0f);
    // A buffer with no frames reads as silence.
    EXPECT_EQ(SpeechRecognitionManager::level(PcmBuffer()), 0.0f);
    EXPECT_EQ(SpeechRecognitionManager::level(constantBuffer(0.0005f)), 0.0f); // -66 dB
    EXPECT_NEAR(SpeechRecognitionManager::level(constantBuffer(1.0f)), 1.0f, 1e-6);
    EXPECT_NEAR(SpeechRecognitionManager::level(sineBuffer(1.0f)), 0.95f, 0.01f);
    // The threshold lies at -36 dB: exactly there is not sound.
    const float atThreshold = SpeechRecognitionManager::level(constantBuffer(float(std::pow(10.0, -36.0 / 20.0))));
    // Exactly at the threshold the level is 0.4, the value the manager tests below use as the line
    // that sound must cross.
    EXPECT_NEAR(atThreshold, 0.4f, 1e-5);
}

// PocketSphinx hears synthetic speech poorly: some of the words, not all.
TEST(SpeechRecognizerTest, RecognisesSpeechAndReportsAFinalResult)
{
    // make gives no recogniser at all for a language without a model, as the next test shows.
    // isAvailable is false when the model is known but not installed.
    const auto recognizer = SpeechRecognizer::make(QStringLiteral("en-US"));
    ASSERT_TRUE(recognizer);
    ASSERT_TRUE(recognizer->isAvailable()) << "pocketsphinx-en-us is not installed";
    QObject context;
    QList<SpeechRecognitionResult> results;
    SpeechRecognitionRequest request;
    // The callback runs once per outcome. An ASSERT inside it returns only from the lambda, but
    // the failure is still recorded.
    const auto task = recognizer->recognitionTask(request, &context, [&](const SpeechRecognitionEngine::Outcome &outcome) {
        ASSERT_TRUE(std::holds_alternative<SpeechRecognitionResult>(outcome));
        results.append(std::get<SpeechRecognitionResult>(outcome));
    });
    const QString sentence = QStringLiteral("Hello world. What is the weather like today?");
    for (const PcmBuffer &buffer : renderSpeech(sentence))
        request.append(buffer);
    // endAudio marks the end of the input, and the test then waits for a result flagged final.
    request.endAudio();
    ASSERT_TRUE(waitUntil([&] { return !results.isEmpty() && results.last().isFinal; }, 30s));
    // The sentence holds eight distinct words (hello, world, what, is, the, weather, like, today),
    // and at least three of them must be heard.
    EXPECT_GE(sharedWords(results.last().bestTranscription, sentence), 3) << results.last().bestTranscription.toStdString();
    EXPECT_GE(results.size(), 2); // partial results came first
    // Only the last result may be final; every one before it is partial.
    for (int i = 0; i + 1 < results.size(); ++i)
        EXPECT_FALSE(results[i].isFinal);
}

// A language is heard only with its own model: English is installed,
// German's model is known but not installed, Japanese has none at all.
TEST(SpeechRecognizerTest, EachLanguageNeedsItsOwnModel)
{
    const EnglishOnlySpeechModels models;
    ASSERT_TRUE(models.hasEnglish()) << "pocketsphinx-en-us is not installed";
    for (const QString &english : {QStringLiteral("en-US"), QStringLiteral("en-IE")}) {
        const auto recognizer = SpeechRecognizer::make(english);
        ASSERT_TRUE(recognizer);
        EXPECT_TRUE(recognizer->isAvailable());
        // Both English locales resolve to the one en-us model.
        EXPECT_EQ(recognizer->modelName(), QStringLiteral("en-us"));
    }
    const auto german = SpeechRecognizer::make(QStringLiteral("de-DE"));
    ASSERT_TRUE(german);
    EXPECT_FALSE(german->isAvailable());
    EXPECT_EQ(german->modelName(), QStringLiteral("de"));
    // Japanese and an unknown locale get no recogniser, unlike German, which gets one without a
    // model.
    EXPECT_FALSE(SpeechRecognizer::make(QStringLiteral("ja-JP")));
    EXPECT_FALSE(SpeechRecognizer::make(QStringLiteral("xx-YY")));

    // Asked to run anyway, a recogniser without its model reports it.
    QObject context;
    std::optional<SpeechRecognitionError> error;
    SpeechRecognitionRequest request;
    // No audio is fed: the missing model alone must produce the error. task holds the recognition
    // open until the test ends.
    const auto task = german->recognitionTask(request, &context, [&](const SpeechRecognitionEngine::Outcome &outcome) {
        if (const auto *failure = std::get_if<SpeechRecognitionError>(&outcome))
            error = *failure;
    });
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->code, SpeechRecognitionError::modelUnavailable);
}

// Each recording's two outcomes are counted: a timeout without text, and the text sent after
// silence.
class SpeechRecognitionManagerTest : public DrivenSpeechTest
{
protected:
    void SetUp() override
    {
        DrivenSpeechTest::SetUp();
        manager.setOnSilenceTimeout([this] { ++timeouts; });
        manager.setOnSilenceWithText([this](const QString &text) { silenceTexts.append(text); });
    }
    void TearDown() override
    {
        // The recording is stopped before the static overrides are reset. The overrides outlive
        // the manager and would otherwise carry into the next test.
        manager.stopRecording();
        SpeechAudioEngine::setCaptureVolumeForTesting(std::nullopt);
        SpeechPermissions::setAnswersForTesting(std::nullopt);
        DrivenSpeechTest::TearDown();
    }

    // Records the test microphone, silenced: the only sound is what the
    // test feeds in. True once it records.
    bool startQuietRecording() { return !settledAudioInputs().isEmpty() && recordQuietly(); }
    // The same where the microphone is known to be there: nothing runs
    // before the start.
    bool recordQuietly()
    {
        // With the capture volume at zero, the real microphone adds nothing to what the test
        // feeds.
        SpeechAudioEngine::setCaptureVolumeForTesting(0.0f);
        manager.startRecording(Language::ENGLISH);
        // The result of the wait is not checked here; isRecording below decides success.
        waitUntil([this] { return !manager.isStartingRecording(); });
        // Work that the start queued runs now, so the first check sees a settled recording.
        timers.flush();
        return manager.isRecording();
    }

    void feedText(const QString &text, bool isFinal = false)
    {
        // The result is a {text, isFinal} pair. The flush lets whatever it queued on the main
        // thread take effect before the caller checks.
        manager.handleRecognitionResult({text, isFinal});
        timers.flush();
    }

    SpeechRecognitionManager manager;
    int timeouts = 0;
    QStringList silenceTexts;
};

// Silence is checked on half-second ticks. With the last text at 6.4 s, the 9.0 s tick sees 2.6 s
// of silence, short of 3. The 9.5 s tick sees 3.1 s and sends the text.
TEST_F(SpeechRecognitionManagerTest, SilenceAfterTextSendsItThreeSecondsLater)
{
    if (!startQuietRecording())
        GTEST_SKIP() << "no microphone in this environment";
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Используется язык распознавания: English (en-US)")));
    EXPECT_TRUE(log.contains(QStringLiteral("🎤 Начало записи речи")));
    EXPECT_EQ(manager.currentSilenceTimeout(), 30.0);

    // Words at 4 s shorten the timeout; the last change comes at 6.4 s.
    timers.advance(4.0);
    feedText(QStringLiteral("hello"));
    EXPECT_EQ(manager.recognizedText(), QStringLiteral("hello"));
    EXPECT_EQ(manager.currentSilenceTimeout(), 3.0);
    timers.advance(2.4);
    feedText(QStringLiteral("hello world"));
    // The shortening is logged once, even though text arrived twice.
    EXPECT_EQ(log.count(QStringLiteral("🎤 Распознан первый текст, таймаут молчания сокращен до 3.0 секунд")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("🎤 Распознанный текст: hello world")));

    timers.advanceTo(clock.now() + 3.0 - 0.01); // 9.39 s after the start: the 9.0 s tick was too early
    EXPECT_TRUE(silenceTexts.isEmpty());
    EXPECT_TRUE(manager.isRecording());
    timers.advance(0.11); // the 9.5 s tick
    EXPECT_EQ(silenceTexts, QStringList{QStringLiteral("hello world")});
    EXPECT_EQ(timeouts, 0);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "🔇 Обнаружено молчание в течение 3 секунд с текстом, отправляем сообщение: hello world")));
    // Sending the text also stops the recording, clears the text and marks the silence action as
    // taken.
    EXPECT_FALSE(manager.isRecording());
    EXPECT_TRUE(manager.recognizedText().isEmpty());
    EXPECT_TRUE(manager.silenceActionTriggered());
    // Later ticks do nothing: the recording has stopped.
    timers.advance(60.0);
    EXPECT_EQ(silenceTexts.size(), 1);
}

// The whitespace moves the last sound to 10 s but keeps the 30 s timeout. At 39.5 s only 29.5 s
// have passed; at 40 s exactly 30 s have, and that is enough.
TEST_F(SpeechRecognitionManagerTest, SilenceWithoutTextTimesOutAfterThirtySeconds)
{
    if (!startQuietRecording())
        GTEST_SKIP() << "no microphone in this environment";
    // Whitespace counts as a change (sound) but not as text.
    timers.advance(10.0);
    feedText(QStringLiteral("  "));
    EXPECT_EQ(manager.currentSilenceTimeout(), 30.0);
    EXPECT_EQ(manager.lastSoundTime(), clock.now());
    timers.advance(29.5);
    EXPECT_EQ(timeouts, 0);
    timers.advance(0.5);
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(silenceTexts.isEmpty());
    EXPECT_TRUE(log.contains(
        QStringLiteral("🔇 Обнаружено молчание в течение 30 секунд без текста, останавливаем запись")));
    EXPECT_TRUE(log.contains(QStringLiteral("🎤 Остановка записи речи")));

    // A reset and a new start begin the count afresh.
    manager.resetSilenceTracking();
    EXPECT_FALSE(manager.silenceActionTriggered());
    EXPECT_EQ(manager.currentSilenceTimeout(), 30.0);
}

// A silence report still on its way to the main thread when a new
// recording starts belongs to the old one.
TEST_F(SpeechRecognitionManagerTest, ASilenceReportOfAReplacedRecordingIsDropped)
{
    // Advancing the clock without the timers lets the check find 3.5 s of silence after text while
    // its report is still queued. recordQuietly's flush then delivers that report to the new
    // recording, which must drop it.
    if (!startQuietRecording())
        GTEST_SKIP() << "no microphone in this environment";
    feedText(QStringLiteral("hello"));
    clock.advance(3.5); // the clock alone: the check runs by hand
    manager.checkSilence();
    ASSERT_TRUE(recordQuietly());
    EXPECT_TRUE(silenceTexts.isEmpty());

    feedText(QStringLiteral("hello again"));
    clock.advance(3.5);
    manager.checkSilence();
    timers.flush();
    EXPECT_EQ(silenceTexts, QStringList{QStringLiteral("hello again")});
}

// 0.0158 is about -36.03 dB, just under the threshold, so the last sound stays at the start. The
// sine at 0.5 is near -9 dB, a level of about 0.85.
TEST_F(SpeechRecognitionManagerTest, LoudBuffersCountAsSound)
{
    if (!startQuietRecording())
        GTEST_SKIP() << "no microphone in this environment";
    const double start = clock.now();
    timers.advance(20.0);
    manager.handleTapBuffer(constantBuffer(0.0158f)); // -36 dB: not above the threshold
    timers.flush();
    EXPECT_EQ(manager.lastSoundTime(), start);
    manager.handleTapBuffer(sineBuffer(0.5f));
    timers.flush();
    EXPECT_GT(manager.audioLevel(), 0.4f);
    EXPECT_EQ(manager.lastSoundTime(), clock.now());
    // While the published level stays up, every tick counts as sound.
    timers.advance(40.0);
    EXPECT_EQ(timeouts, 0);
    // A silent buffer brings the published level down, so ticks stop counting as sound and the 30
    // s timeout starts running again.
    manager.handleTapBuffer(constantBuffer(0.0f));
    timers.advance(29.9);
    EXPECT_EQ(timeouts, 0);
    timers.advance(0.5);
    EXPECT_EQ(timeouts, 1);
}

// Real rendered speech goes through the tap, as the microphone would deliver it, and the whole
// path from decoder to silence report is exercised.
TEST_F(SpeechRecognitionManagerTest, HearsSpeechAndHandsOverTheTranscript)
{
    if (!startQuietRecording())
        GTEST_SKIP() << "no microphone in this environment";
    const QString sentence = QStringLiteral("Good morning. What is the weather like today?");
    for (const PcmBuffer &buffer : renderSpeech(sentence))
        manager.handleTapBuffer(buffer);
    // Then the microphone hears the room again.
    for (int i = 0; i < 16; ++i)
        manager.handleTapBuffer(constantBuffer(0.0f));
    // Once the decoder has worked through the audio, its last hypothesis
    // is two queued steps away.
    SpeechRecognitionEngine::shared().waitUntilIdle();
    timers.flush();
    timers.flush();
    // A timeout of 3 s shows that the decoder's text reached the manager; the 3.5 s that follow
    // then send it.
    EXPECT_EQ(manager.currentSilenceTimeout(), 3.0);
    timers.advance(3.5);
    ASSERT_EQ(silenceTexts.size(), 1);
    EXPECT_GE(sharedWords(silenceTexts.first(), sentence), 2) << silenceTexts.first().toStdString();
}

// The test environment's microphone plays a loud sine: it is heard while
// recording, in buffers of the tap's size, and silent after the stop.
TEST_F(SpeechRecognitionManagerTest, TheTestMicrophoneIsLoudAndHandedOverInTapBuffers)
{
    // This test needs only a microphone, not a quiet recording. The capture volume is left as it
    // is, so the test microphone's sine is heard.
    if (settledAudioInputs().isEmpty())
        GTEST_SKIP() << "no microphone in this environment";
    QList<PcmBuffer> captured;
    std::atomic<int> capturedCount{0};
    manager.setOnAudioBuffer([&](const PcmBuffer &buffer) {
        // The counter is atomic because the callback runs on the audio thread. Only the first
        // buffer is stored, and it is read only after the stop.
        if (capturedCount.fetch_add(1) == 0)
            captured.append(buffer); // the first one, on the audio thread
    });
    QSignalSpy recordingChanges(&manager, &SpeechRecognitionManager::isRecordingChanged);
    manager.startRecording(Language::ENGLISH);
    ASSERT_TRUE(waitUntil([&] { return manager.isRecording(); }));
    ASSERT_TRUE(waitUntil([&] { return manager.audioLevel() > 0.4f; }, 10s));
    timers.advance(60.0);
    // Sixty seconds pass without a timeout because the loud input keeps the level above the
    // threshold on every tick.
    EXPECT_EQ(timeouts, 0);
    EXPECT_TRUE(manager.isRecording());
    manager.stopRecording();
    timers.flush();
    EXPECT_EQ(manager.audioLevel(), 0.0f);
    // Two changes: one for the start and one for the stop.
    EXPECT_EQ(recordingChanges.count(), 2);
    ASSERT_GT(capturedCount.load(), 0);
    EXPECT_EQ(captured.first().frameCount(), SpeechRecognitionManager::tapBufferSize);
}

// A recording that was replaced has no say in the one that follows it.
TEST_F(SpeechRecognitionManagerTest, StartingAgainStopsTheRecordingAndDropsWhatItStillReports)
{
    if (!startQuietRecording())
        GTEST_SKIP() << "no microphone in this environment";
    // A result and a loud buffer from the old recording, left unflushed, so any effect they have
    // would land after the restart.
    manager.handleRecognitionResult({QStringLiteral("from before"), false});
    manager.handleTapBuffer(sineBuffer(0.9f));
    EXPECT_TRUE(recordQuietly());
    // The restart stops the old recording once; together with the first start, that makes two
    // start lines.
    EXPECT_EQ(log.count(QStringLiteral("🎤 Остановка записи речи")), 1);
    EXPECT_EQ(log.count(QStringLiteral("🎤 Начало записи речи")), 2);
    EXPECT_TRUE(manager.recognizedText().isEmpty());
    EXPECT_EQ(manager.audioLevel(), 0.0f);
    EXPECT_FALSE(log.contains(QStringLiteral("from before")));
    // The new recording waits its own 30 s, not the 3 s of words it never heard.
    EXPECT_EQ(manager.currentSilenceTimeout(), 30.0);
    timers.advance(29.9);
    EXPECT_EQ(timeouts, 0);
    timers.advance(0.5);
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(silenceTexts.isEmpty());
}

TEST_F(SpeechRecognitionManagerTest, NoMicrophoneIsAClearError)
{
    // A default-constructed AudioDevice stands for no input device. setInputDevice(std::nullopt)
    // further down returns to the usual choice.
    manager.setInputDevice(AudioDevice());
    QSignalSpy errors(&manager, &SpeechRecognitionManager::audioErrorChanged);
    manager.startRecording(Language::ENGLISH);
    EXPECT_FALSE(manager.isRecording());
    EXPECT_EQ(manager.audioError(), QStringLiteral("No audio input device is available"));
    EXPECT_EQ(errors.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Audio engine start failed: No audio input device is available")));
    // The failed start still logs a stop, as the manager winds the attempt down.
    EXPECT_TRUE(log.contains(QStringLiteral("🎤 Остановка записи речи")));
    timers.advance(60.0);
    EXPECT_EQ(timeouts, 0);

    // The next attempt starts clean.
    manager.setInputDevice(std::nullopt);
    if (!startQuietRecording())
        GTEST_SKIP() << "no microphone in this environment: the start after the failure was not tried";
    EXPECT_TRUE(manager.audioError().isEmpty());
}

// A model that is installed but does not load ends the recording that
// asked for it, and says so to the owner, which would otherwise wait for it.
TEST_F(SpeechRecognitionManagerTest, AModelThatDoesNotLoadEndsTheRecordingAndReportsIt)
{
    // The model written to the temporary directory is installed but unloadable. The search paths
    // are reset right after the start, so nothing later sees this model.
    const QTemporaryDir models;
    ASSERT_TRUE(writeUnloadableSpeechModel(models.path())) << "pocketsphinx-en-us is not installed";
    PocketSphinxModel::setSearchPathsForTesting(QStringList{models.path()});
    QSignalSpy failures(&manager, &SpeechRecognitionManager::recordingFailed);
    const bool started = startQuietRecording();
    PocketSphinxModel::setSearchPathsForTesting(std::nullopt);
    if (!started)
        GTEST_SKIP() << "no microphone in this environment";
    // The load failure arrives asynchronously, so the test waits for it for up to 30 s.
    ASSERT_TRUE(waitUntil([&] { return failures.count() > 0; }, 30s));
    const QString reason = QStringLiteral("The speech model \"en-us\" could not be loaded");
    EXPECT_EQ(failures.takeFirst().value(0).toString(), reason);
    EXPECT_FALSE(manager.isRecording());
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Recognition error: ") + reason));
    timers.advance(60.0);
    EXPECT_EQ(timeouts, 0);
    // After the failure, a minute passes with neither a timeout nor a second report.
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(SpeechRecognitionManagerTest, FinalResultsAndErrorsEndTheRecording)
{
    if (!startQuietRecording())
        GTEST_SKIP() << "no microphone in this environment";
    QSignalSpy failures(&manager, &SpeechRecognitionManager::recordingFailed);
    // Cancellation (301) passes silently, and an audio conflict (216) is logged while the
    // recording goes on. The error with code 7 below ends the recording and is reported through
    // recordingFailed with its message.
    manager.handleRecognitionError({QStringLiteral("Recognition request was cancelled"), 301});
    manager.handleRecognitionError({QStringLiteral("Audio conflict"), 216});
    EXPECT_TRUE(manager.isRecording());
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Audio conflict detected (error 216), continuing...")));
    EXPECT_FALSE(log.contains(QStringLiteral("cancelled")));
    EXPECT_TRUE(failures.isEmpty());

    manager.handleRecognitionError({QStringLiteral("The decoder failed"), 7});
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Recognition error: The decoder failed")));
    EXPECT_FALSE(manager.isRecording());
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures.takeFirst().value(0).toString(), QStringLiteral("The decoder failed"));

    // A new start after the failure must work, since the error did not leave the manager stuck.
    ASSERT_TRUE(startQuietRecording());
    // A final result is shown, then cleared by the stop it causes.
    feedText(QStringLiteral("good night"), true);
    EXPECT_FALSE(manager.isRecording());
    EXPECT_TRUE(manager.recognizedText().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("🎤 Распознанный текст: good night")));
    timers.advance(60.0);
    EXPECT_EQ(timeouts, 0);
    EXPECT_TRUE(silenceTexts.isEmpty());
    EXPECT_TRUE(failures.isEmpty()); // a final result is no failure
}

TEST_F(SpeechRecognitionManagerTest, LanguageErrors)
{
    // Without a model the recogniser is there but not available.
    const QTemporaryDir empty;
    // An empty search path leaves the recogniser without its model: it exists, but is not
    // available, and the manager keeps none.
    PocketSphinxModel::setSearchPathsForTesting(QStringList{empty.path()});
    manager.startRecording(Language::RUSSIAN);
    PocketSphinxModel::setSearchPathsForTesting(std::nullopt);
    EXPECT_EQ(manager.localeError(), QStringLiteral("Распознаватель речи недоступен для языка: Russian (ru-RU). "
                                                    "Возможно, язык не установлен в системе."));
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Распознаватель речи недоступен для языка: Russian (ru-RU). "
                                            "Возможно, язык не установлен в системе.")));
    EXPECT_FALSE(manager.isRecording());
    EXPECT_FALSE(manager.hasSpeechRecognizer());

    // A language whose model is not installed is not heard as English.
    {
        const EnglishOnlySpeechModels models;
        ASSERT_TRUE(models.hasEnglish()) << "pocketsphinx-en-us is not installed";
        // The volume is silenced in case German did start anyway, so the microphone would feed
        // nothing into it.
        SpeechAudioEngine::setCaptureVolumeForTesting(0.0f);
        manager.startRecording(Language::GERMAN);
        EXPECT_EQ(manager.localeError(), QStringLiteral("Распознаватель речи недоступен для языка: German (de-DE). "
                                                        "Возможно, язык не установлен в системе."));
        EXPECT_FALSE(manager.isRecording());
        EXPECT_FALSE(log.contains(QStringLiteral("✅ Используется язык распознавания: German (de-DE)")));
    }

    // A language without any model is not supported.
    manager.startRecording(Language::JAPANESE);
    // A language without any model gets a different message from one whose model is missing.
    EXPECT_EQ(manager.localeError(), QStringLiteral("Распознаватель речи не поддерживает язык: Japanese (ja-JP)"));
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Распознаватель речи не поддерживает язык: Japanese (ja-JP)")));
    EXPECT_FALSE(manager.isRecording());

    // The system's language names the system's locale.
    manager.startRecording(Language::DEFAULT);
    // The default language resolves through SpeechLocale, and the log line names that locale's
    // identifier.
    const QString identifier = SpeechLocale::identifier(Language::DEFAULT);
    EXPECT_FALSE(manager.localeError());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Используется язык распознавания: System Default (%1)").arg(identifier)));
}

TEST_F(SpeechRecognitionManagerTest, StoppingWhileIdleOnlyClears)
{
    // Stopping when nothing records writes only the stop line, as the exact comparison of the log
    // shows.
    manager.stopRecording();
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("🎤 Остановка записи речи")});
    timers.flush();
    EXPECT_TRUE(manager.recognizedText().isEmpty());
}

// microphone and granted are the microphone's status and the prompt's answer, recognition is the
// speech status handed back, error is the expected failure, and lines is the exact log expected.
struct PermissionCase
{
    SpeechPermissions::MicrophoneStatus microphone;
    bool granted;
    int recognition;
    std::optional<SpeechAuthorizationError> error;
    QStringList lines;
};

TEST_F(SpeechRecognitionManagerTest, PermissionOutcomes)
{
    using Mic = SpeechPermissions::MicrophoneStatus;
    using Error = SpeechAuthorizationError;
    // In this table only recognition 3 succeeds: 0, 1 and 2 are denied, and 7 is unknown. An
    // undetermined microphone is prompted, and a refused prompt stops before speech is asked.
    // Restricted, denied and unavailable stop after the status line.
    const PermissionCase cases[] = {
        {Mic::authorized, true, 3, std::nullopt, {"Mic status = AUTHORIZED", "Microphone: authorized", "Speech: 3"}},
        {Mic::authorized, true, 1, Error::speechRecognitionDenied, {"Mic status = AUTHORIZED", "Microphone: authorized", "Speech: 1"}},
        {Mic::authorized, true, 0, Error::speechRecognitionDenied, {"Mic status = AUTHORIZED", "Microphone: authorized", "Speech: 0"}},
        {Mic::authorized, true, 2, Error::speechRecognitionDenied, {"Mic status = AUTHORIZED", "Microphone: authorized", "Speech: 2"}},
        {Mic::authorized, true, 7, Error::unknown, {"Mic status = AUTHORIZED", "Microphone: authorized", "Speech: 7"}},
        {Mic::notDetermined, true, 3, std::nullopt, {"Mic status = NOT DETERMINED", "Microphone: true", "Speech: 3"}},
        {Mic::notDetermined, false, 3, Error::microphoneDenied, {"Mic status = NOT DETERMINED", "Microphone: false"}},
        {Mic::restricted, true, 3, Error::microphoneRestricted, {"Mic status = RESTRICTED (system restrictions or MDM)"}},
        {Mic::denied, true, 3, Error::microphoneDenied, {"Mic status = DENIED (user said 'Don't allow')"}},
        {Mic::unavailable, true, 3, Error::microphoneUnavailable, {"Mic status = UNAVAILABLE (no audio input device)"}},
    };
    for (const PermissionCase &c : cases) {
        SpeechPermissions::setAnswersForTesting(SpeechPermissions::Answers{c.microphone, c.granted, c.recognition});
        // The log is cleared for each case, so lines can be compared exactly.
        log.clear();
        std::optional<SpeechAuthorizationResult> outcome;
        manager.requestAuthorization([&](const SpeechAuthorizationResult &result) { outcome = result; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->error(), c.error) << c.lines.first().toStdString();
        // isAuthorized follows the outcome of the latest request.
        EXPECT_EQ(manager.isAuthorized(), !c.error.has_value());
        EXPECT_EQ(log.lines(), c.lines);
    }
    EXPECT_EQ(speechAuthorizationErrorName(SpeechAuthorizationError::speechRecognitionDenied),
              QStringLiteral("speechRecognitionDenied"));
}

// The manager is destroyed before its answer arrives, yet the callback still completes the
// request.
TEST_F(SpeechRecognitionManagerTest, AnAnswerAfterTheManagerIsGoneCompletesWithoutIt)
{
    SpeechPermissions::setAnswersForTesting(SpeechPermissions::Answers{SpeechPermissions::MicrophoneStatus::authorized, true, 3});
    std::optional<SpeechAuthorizationResult> outcome;
    {
        SpeechRecognitionManager shortLived;
        shortLived.requestAuthorization([&](const SpeechAuthorizationResult &result) { outcome = result; });
    }
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->isSuccess());

    // A granted prompt that arrives after the manager is gone ends there:
    // once its answer has reached the main thread, nothing else follows.
    SpeechPermissions::setAnswersForTesting(
        SpeechPermissions::Answers{SpeechPermissions::MicrophoneStatus::notDetermined, true, 3});
    outcome.reset();
    log.clear();
    {
        SpeechRecognitionManager shortLived;
        shortLived.requestAuthorization([&](const SpeechAuthorizationResult &result) { outcome = result; });
    }
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("Microphone: true")); }));
    // Background work is waited for and posted events are delivered, so a missing "Speech:" line
    // and a missing outcome mean that nothing followed, not that it had not yet run.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(log.contains(QStringLiteral("Speech:")));
    EXPECT_FALSE(outcome.has_value());
}
} // namespace
