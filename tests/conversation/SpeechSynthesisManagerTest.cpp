#include "SpeechTestSupport.h"

#include "../stage/StageFixtures.h"

#include "conversation/controls/ControlsViewModel.h"
#include "conversation/speech/EspeakSynthesisEngine.h"
#include "conversation/speech/SpeechLocale.h"
#include "conversation/speech/SpeechVoice.h"
#include "platform/EventBus.h"
#include "support/SoundDevices.h"
#include "scene/Scene.h"
#include "stage/StreamingLipSyncController.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
class SpeechSynthesisManagerTest : public DrivenSpeechTest
{
protected:
    void SetUp() override
    {
        DrivenSpeechTest::SetUp();
        manager = std::make_unique<SpeechSynthesisManager>(SpeechAudioOutput::Mode::timed);
        spoken = std::make_unique<SpokenPieces>(manager->synthesizer());
        manager->setOnSpeechFinished([this] { ++finishedCount; });
    }
    void TearDown() override
    {
        spoken.reset();
        manager.reset();
        DrivenSpeechTest::TearDown();
    }

    std::unique_ptr<SpeechSynthesisManager> manager;
    std::unique_ptr<SpokenPieces> spoken;
    int finishedCount = 0;
};

TEST_F(SpeechSynthesisManagerTest, SpeaksNothingUntilASentenceEnds)
{
    manager->updateText(QStringLiteral("Hi"), Language::ENGLISH, false);
    manager->updateText(QStringLiteral("Hi there"), Language::ENGLISH, false);
    EXPECT_FALSE(manager->isSynthesizerSpeaking());
    EXPECT_TRUE(manager->isSpeakingOrPending());
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral("Hi there"));

    manager->updateText(QStringLiteral("Hi there."), Language::ENGLISH, false);
    EXPECT_EQ(spoken->texts(), QStringList{QStringLiteral("Hi there.")});
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Извлечено для произношения: 9 символов, удалим из буфера: 9 символов (буфер: 9 -> 0)")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Creating utterance with rate: 0.55")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Начало произношения: Hi there....")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Произношение началось")));

    playCurrentPiece(*manager);
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Произношение завершено")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Весь текст отправлен на произношение, пробуем вызвать onSpeechFinished с задержкой")));
    // The reply is not complete yet: nothing to report.
    timers.advance(2.0);
    EXPECT_EQ(finishedCount, 0);

    // The final update brings nothing new and ends the reply 0.5 s later.
    manager->updateText(QStringLiteral("Hi there."), Language::ENGLISH, true);
    timers.advance(0.49);
    EXPECT_EQ(finishedCount, 0);
    timers.advance(0.01);
    EXPECT_EQ(finishedCount, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Весь текст произнесён, вызываем onSpeechFinished")));
}

// One reply streaming in, as the pieces are cut while earlier ones play.
TEST_F(SpeechSynthesisManagerTest, StreamedReplyIsSpokenPieceByPiece)
{
    manager->updateText(QStringLiteral("Hello there! How are you doing today, my friend"), Language::ENGLISH, false);
    EXPECT_EQ(spoken->texts(), QStringList{QStringLiteral("Hello there!")});
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral(" How are you doing today, my friend"));

    playCurrentPiece(*manager);
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral("How are you doing today, my friend"));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "🔊 В буфере есть ещё текст (34 символов): \"How are you doing today, my friend...\", продолжаем произношение")));
    timers.advance(SpeechSynthesisManager::pauseBetweenChunks);
    // A 24-character clause in a short buffer waits.
    EXPECT_EQ(spoken->texts().size(), 1);
    EXPECT_FALSE(manager->isSynthesizerSpeaking());

    manager->updateText(QStringLiteral("Hello there! How are you doing today, my friend? I hope"), Language::ENGLISH,
                        false);
    EXPECT_EQ(spoken->texts().last(), QStringLiteral("How are you doing today, my friend?"));
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral(" I hope"));

    // The final update queues the rest behind the piece in progress.
    manager->updateText(QStringLiteral("Hello there! How are you doing today, my friend? I hope so"), Language::ENGLISH,
                        true);
    EXPECT_EQ(spoken->texts().size(), 2);
    EXPECT_TRUE(manager->pendingBuffer().isEmpty());
    playCurrentPiece(*manager);
    EXPECT_EQ(spoken->texts().last(), QStringLiteral("I hope so"));
    // The end check after the first piece finds the second one speaking.
    timers.advance(SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finishedCount, 0);
    playCurrentPiece(*manager);
    timers.advance(SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finishedCount, 1);
    timers.advance(5.0);
    EXPECT_EQ(finishedCount, 1);
}

TEST_F(SpeechSynthesisManagerTest, RepeatedShorterAndFinalUpdates)
{
    manager->updateText(QStringLiteral("Short"), Language::ENGLISH, false);
    // A repeat that is not final changes nothing.
    manager->updateText(QStringLiteral("Short"), Language::ENGLISH, false);
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral("Short"));
    // A shorter text adds nothing and keeps the position.
    manager->updateText(QStringLiteral("Sho"), Language::ENGLISH, false);
    EXPECT_EQ(manager->processedTextLength(), 5);
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral("Short"));
    // A final repeat of the text speaks what is left.
    manager->updateText(QStringLiteral("Sho"), Language::ENGLISH, true);
    manager->updateText(QStringLiteral("Sho"), Language::ENGLISH, true);
    EXPECT_EQ(spoken->texts(), QStringList{QStringLiteral("Short")});
    playCurrentPiece(*manager);
    timers.advance(SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finishedCount, 1);
}

TEST_F(SpeechSynthesisManagerTest, StopRefusesUpdatesUntilClearedAndReportsNoEnd)
{
    manager->updateText(QStringLiteral("First sentence. And then"), Language::ENGLISH, false);
    ASSERT_TRUE(manager->isSynthesizerSpeaking());
    manager->stop();
    EXPECT_FALSE(manager->isSynthesizerSpeaking());
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Произношение отменено")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Состояние сброшено (был невысказанный текст в буфере)")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Остановка произношения и сброс состояния")));
    EXPECT_EQ(manager->processedTextLength(), 0);
    EXPECT_TRUE(manager->pendingBuffer().isEmpty());

    manager->updateText(QStringLiteral("Ignored."), Language::ENGLISH, false);
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Игнорируем обновление текста: синтез был остановлен")));
    EXPECT_EQ(spoken->texts().size(), 1);

    // The owner clears the flag for the next reply, which starts afresh.
    manager->setStopped(false);
    manager->updateText(QStringLiteral("Next."), Language::ENGLISH, true);
    EXPECT_EQ(spoken->texts().last(), QStringLiteral("Next."));
    playCurrentPiece(*manager);
    // Stopped while the end check waits: a cut-off reply reports no end.
    timers.advance(0.3);
    manager->stop();
    timers.advance(5.0);
    EXPECT_EQ(finishedCount, 0);
}

// Each reply ends exactly once, whatever its last piece turns into.
TEST_F(SpeechSynthesisManagerTest, EndIsReportedOncePerReply)
{
    // A reply that is all code, or whose last piece is a lone mark, has
    // nothing to say and still ends.
    for (const char *reply : {"```\nint x = 1;\n```", " ,", "Done. ,"}) {
        manager->stop();
        manager->setStopped(false);
        const int before = finishedCount;
        manager->updateText(QString::fromUtf8(reply), Language::ENGLISH, true);
        if (manager->isSynthesizerSpeaking())
            playCurrentPiece(*manager);
        timers.advance(SpeechSynthesisManager::speechFinishedDelay);
        EXPECT_EQ(finishedCount, before + 1) << reply;
    }
    EXPECT_EQ(spoken->texts(), QStringList{QStringLiteral("Done.")});

    // A last piece shorter than the end delay: the checks of both pieces
    // merge into one report.
    QSettings().setValue(QStringLiteral("speechRate"), 1.0f);
    manager->stop();
    manager->setStopped(false);
    manager->updateText(QStringLiteral("This first sentence takes a while to say."), Language::ENGLISH, false);
    manager->updateText(QStringLiteral("This first sentence takes a while to say. Ok."), Language::ENGLISH, true);
    playCurrentPiece(*manager);
    SpeechAudioOutput &output = manager->synthesizer().audioOutput();
    ASSERT_TRUE(waitUntil([&] { return output.hasAllInput(); }, 10s));
    ASSERT_LT(output.duration(), SpeechSynthesisManager::speechFinishedDelay);
    const int before = finishedCount;
    timers.advance(5.0);
    EXPECT_EQ(finishedCount, before + 1);
}

TEST_F(SpeechSynthesisManagerTest, MarkdownIsSpokenAsProse)
{
    const QString reply = QStringLiteral(
        "Here is **how** it works:\n\n```python\nprint('hi. there')\n```\n\n"
        "Run `python3` and read [the guide](https://docs.python.org/3/). Done 😀!");
    // Streamed in pieces of seven characters, as a reply arrives.
    for (qsizetype length = 7; length < reply.size(); length += 7)
        manager->updateText(reply.left(length), Language::ENGLISH, false);
    manager->updateText(reply, Language::ENGLISH, true);
    while (manager->isSynthesizerSpeaking())
        playCurrentPiece(*manager);
    timers.advance(SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(spoken->texts().join(u' ').simplified(),
              QStringLiteral("Here is how it works: Run python3 and read the guide. Done"));
}

TEST_F(SpeechSynthesisManagerTest, RateComesFromTheUsersSettingForEveryPiece)
{
    const auto rateOfNextPiece = [&](const QString &text) {
        log.clear();
        manager->updateText(text, Language::ENGLISH, false);
        playCurrentPiece(*manager);
        return log.lines().filter(QStringLiteral("🔊 Creating utterance with rate: ")).value(0);
    };
    QSettings().setValue(QStringLiteral("speechRate"), 0.0f);
    // Nothing usable stored: the settings' default.
    EXPECT_EQ(rateOfNextPiece(QStringLiteral("One.")), QStringLiteral("🔊 Creating utterance with rate: 0.55"));
    QSettings().setValue(QStringLiteral("speechRate"), 0.3f);
    EXPECT_EQ(rateOfNextPiece(QStringLiteral("One. Two.")), QStringLiteral("🔊 Creating utterance with rate: 0.3"));
    // Per user once someone is signed in.
    setActiveUserId(QStringLiteral("user-1"));
    QSettings().setValue(QStringLiteral("speechRate.user-1"), 0.8f);
    EXPECT_EQ(rateOfNextPiece(QStringLiteral("One. Two. Three.")), QStringLiteral("🔊 Creating utterance with rate: 0.8"));
    setActiveUserId(std::nullopt);

    // The notification updates the known rate.
    EXPECT_EQ(manager->speechRate(), 0.55f);
    EventBus::shared().post(BusEvents::SpeechRateChanged, nullptr, {{QStringLiteral("rate"), QVariant(0.75f)}});
    EXPECT_EQ(manager->speechRate(), 0.75f);
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Speech rate updated to: 0.75")));
    EventBus::shared().post(BusEvents::SpeechRateChanged, nullptr, {{QStringLiteral("rate"), QStringLiteral("fast")}});
    EXPECT_EQ(manager->speechRate(), 0.75f);
}

// The mouth gets the very buffers that are played, each when playback
// reaches its first sample, and moves with them.
TEST_F(SpeechSynthesisManagerTest, LipSyncFollowsPlayback)
{
    const auto scene = makeAvatarScene();
    FacialAnimationManager face(scene->rootNode());
    face.setup();
    StreamingLipSyncController lipSync(&face, 0.3f);
    SpeechAudioOutput &output = manager->synthesizer().audioOutput();
    struct Delivery
    {
        double position;
        double start;
        qsizetype frames;
    };
    QList<Delivery> deliveries;
    double nextStart = 0.0;
    manager->setOnAudioBuffer([&](const PcmBuffer &buffer) {
        deliveries.append({output.playbackPosition(), nextStart, buffer.frameCount()});
        nextStart += double(buffer.frameCount()) / buffer.sampleRate();
        lipSync.processAudioBuffer(buffer);
    });
    manager->updateText(QStringLiteral("Hello there, this is a test of the lip sync feed."), Language::ENGLISH, true);
    ASSERT_TRUE(waitUntil([&] { return output.hasAllInput(); }, 10s));
    // Nothing is heard before the clock moves: only the first buffer is due.
    EXPECT_EQ(deliveries.size(), 1);
    const qint64 played = output.framesWritten();
    // Frame by frame, as the face is drawn: the jaw opens with the words.
    const auto jaw = [&] { return face.blendShapeWeight(QStringLiteral("jawOpen")); };
    float widest = 0.0f;
    for (double heard = 0.0; heard < output.duration(); heard += 1.0 / 60.0) {
        timers.advance(1.0 / 60.0);
        widest = std::max(widest, jaw());
    }
    EXPECT_GT(widest, 0.1f);
    ASSERT_GT(deliveries.size(), 10);
    for (const Delivery &delivery : deliveries)
        EXPECT_NEAR(delivery.position, delivery.start, 1e-9);
    EXPECT_EQ(std::accumulate(deliveries.begin(), deliveries.end(), qint64(0),
                              [](qint64 sum, const Delivery &d) { return sum + d.frames; }),
              played);
    timers.advance(SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finishedCount, 1);
}

// espeak-ng speaks more quietly than the speech the lip sync's constants
// were made for: at the conversation's gain an ordinary sentence must still
// take the jaw from nearly closed to wide open, not a few hundredths apart.
TEST_F(SpeechSynthesisManagerTest, AnOrdinarySentenceOpensTheJawThroughItsRange)
{
    DebugLogLines stageLines("Stage");
    StreamingLipSyncController lipSync(nullptr, ControlsViewModel::lipSyncInputGain);
    manager->setOnAudioBuffer([&](const PcmBuffer &buffer) { lipSync.processAudioBuffer(buffer); });
    manager->updateText(QStringLiteral("Good morning! The weather today is mild, with a light breeze from the west."),
                        Language::ENGLISH, true);
    while (manager->isSynthesizerSpeaking())
        playCurrentPiece(*manager);
    static const QRegularExpression jawLine(QStringLiteral("^-- processAudioBuffer: \\w+; jaw: ([0-9.e+-]+);"));
    QList<float> jaws;
    for (const QString &line : log.lines()) {
        if (const auto match = jawLine.match(line); match.hasMatch())
            jaws.append(match.captured(1).toFloat());
    }
    ASSERT_GT(jaws.size(), 20);
    const auto [closest, widest] = std::minmax_element(jaws.begin(), jaws.end());
    EXPECT_LE(*closest, 0.1f);
    EXPECT_GE(*widest, 1.0f);
    // Between the two, not stuck at either end.
    const auto between = std::count_if(jaws.begin(), jaws.end(), [](float jaw) { return jaw > 0.2f && jaw < 0.9f; });
    EXPECT_GE(between, jaws.size() / 5);
}

TEST_F(SpeechSynthesisManagerTest, NoSoundDeviceIsAClearErrorNotAHang)
{
    SpeechSynthesisManager speakers; // plays through the speakers...
    speakers.synthesizer().audioOutput().setDevice(AudioDevice()); // ...of which there are none
    int finished = 0;
    speakers.setOnSpeechFinished([&] { ++finished; });
    speakers.updateText(QStringLiteral("Is anyone listening?"), Language::ENGLISH, true);
    SpeechAudioOutput &output = speakers.synthesizer().audioOutput();
    ASSERT_TRUE(waitUntil([&] { return output.hasAllInput(); }, 10s));
    EXPECT_EQ(speakers.audioOutputError(), QStringLiteral("No audio output device is available"));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "⚠️ SpeechAudioOutput: Speech plays silently: No audio output device is available")));
    // It lasts as long as its audio, silently, and ends as usual.
    timers.advance(output.duration() + SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finished, 1);
}

struct LanguageCase
{
    Language language;
    const char *voice;
    const char *sentence;
};

// Every voice language has a voice of its own, and the engine speaks a
// sentence of it for about as long as a person would.
TEST(SpeechVoices, EachLanguageIsSpokenInItsVoice)
{
    const LanguageCase cases[] = {
        {Language::CHINESE, "sit/cmn-Latn-pinyin", "你好，今天天气很好。"},
        {Language::GERMAN, "gmw/de", "Guten Tag, wie geht es dir heute?"},
        {Language::ENGLISH_IRELAND, "gmw/en", "Good morning, how are you today?"},
        {Language::ENGLISH, "gmw/en-US", "Good morning, how are you today?"},
        {Language::SPANISH_MEXICO, "roa/es-419", "Buenos días, ¿cómo estás hoy?"},
        {Language::SPANISH, "roa/es", "Buenos días, ¿cómo estás hoy?"},
        {Language::FRENCH, "roa/fr", "Bonjour, comment allez-vous aujourd'hui ?"},
        {Language::ITALIAN, "roa/it", "Buongiorno, come stai oggi?"},
        {Language::JAPANESE, "jpx/ja", "こんにちは、お元気ですか。"},
        {Language::KOREAN, "ko", "안녕하세요, 오늘 어떠세요?"},
        {Language::PORTUGAL_BRAZIL, "roa/pt-BR", "Bom dia, como você está hoje?"},
        {Language::PORTUGESE, "roa/pt", "Bom dia, como está hoje?"},
        {Language::TURKISH, "trk/tr", "Günaydın, bugün nasılsın?"},
        {Language::RUSSIAN, "zle/ru", "Доброе утро, как дела сегодня?"},
        {Language::UKRAINIAN, "zle/uk", "Доброго ранку, як справи сьогодні?"},
    };
    ASSERT_TRUE(EspeakSynthesisEngine::shared().isAvailable()) << "espeak-ng-data is not installed";
    for (const LanguageCase &c : cases) {
        const QString sentence = QString::fromUtf8(c.sentence);
        const SpeechUtterance utterance = SpeechSynthesisManager::makeUtterance(sentence, c.language);
        ASSERT_TRUE(utterance.voice) << c.voice;
        EXPECT_EQ(utterance.voice->identifier, QString::fromLatin1(c.voice));

        // Between 40 and 400 ms per letter or ideograph: speech, not silence
        // or a spelled-out code.
        const auto letters = std::count_if(sentence.begin(), sentence.end(), [](QChar ch) { return ch.isLetter(); });
        const double seconds = secondsOf(renderedAudio(utterance));
        EXPECT_GT(seconds, 0.04 * double(letters)) << c.voice;
        EXPECT_LT(seconds, 0.4 * double(letters)) << c.voice;
    }
    // The system's language speaks in the system's locale's voice.
    EXPECT_EQ(SpeechSynthesisManager::makeUtterance(QStringLiteral("Hi"), Language::DEFAULT).voice,
              SpeechVoice::forLanguage(SpeechLocale::identifier(Language::DEFAULT)));
}

TEST(SpeechVoices, RateMapsToThePaceOfSpeech)
{
    const std::pair<float, int> cases[] = {
        {0.0f, 80}, {0.3f, 137}, {0.5f, 175}, {0.6f, 220}, {1.0f, 400}, {-1.0f, 80}, {2.0f, 400}, {NAN, 175},
    };
    for (const auto &[rate, words] : cases)
        EXPECT_EQ(SpeechUtterance::wordsPerMinute(rate), words) << rate;

    // The slider's ends differ audibly: the slowest takes well over twice
    // as long as the fastest.
    const auto secondsAt = [](float rate) {
        SpeechUtterance utterance = SpeechSynthesisManager::makeUtterance(
            QStringLiteral("This is a test of the speech synthesis speed."), Language::ENGLISH);
        utterance.rate = rate;
        return secondsOf(renderedAudio(utterance));
    };
    EXPECT_GT(secondsAt(0.3f), 2.0 * secondsAt(1.0f));
}

// The real thing: the test environment's sound server plays the speech,
// and the mouth's buffers never run ahead of it.
TEST(SpeechSynthesisSpeakers, SpeaksThroughTheAudioOutputWithTheMouthBehindTheSound)
{
    if (settledAudioOutputs().isEmpty())
        GTEST_SKIP() << "no sound server in this environment";
    SpeechSynthesisManager manager;
    SpeechAudioOutput &output = manager.synthesizer().audioOutput();
    int finished = 0;
    manager.setOnSpeechFinished([&] { ++finished; });
    struct Delivery
    {
        double position;
        double start;
        bool drained; // handed over with the rest once the sound had drained
    };
    QList<Delivery> deliveries;
    double nextStart = 0.0;
    manager.setOnAudioBuffer([&](const PcmBuffer &buffer) {
        deliveries.append({output.playbackPosition(), nextStart, output.hasDrained()});
        nextStart += double(buffer.frameCount()) / buffer.sampleRate();
    });
    manager.updateText(QStringLiteral("Hello from the speakers."), Language::ENGLISH, true);
    EXPECT_TRUE(manager.isSynthesizerSpeaking());
    qint64 played = 0;
    ASSERT_TRUE(waitUntil([&] {
        played = std::max(played, output.framesWritten());
        return finished == 1;
    }, 20s));
    EXPECT_FALSE(manager.isSpeakingOrPending());
    EXPECT_TRUE(manager.audioOutputError().isEmpty());
    ASSERT_FALSE(deliveries.isEmpty());
    // Once the sink has drained, what the mouth still holds is due at once,
    // whatever the sink's clock (which may lag its last update) reads then:
    // only that hand-over is exempt.
    qsizetype paced = 0;
    for (const Delivery &delivery : deliveries) {
        if (delivery.drained)
            continue;
        ++paced;
        EXPECT_GT(delivery.position, delivery.start) << "buffer from " << delivery.start << " s";
    }
    EXPECT_GT(paced, 0);
    EXPECT_NEAR(nextStart, double(played) / EspeakSynthesisEngine::sampleRate, 1e-6);
}
} // namespace
