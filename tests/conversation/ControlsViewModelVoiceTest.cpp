#include "ChatTestSupport.h"
#include "ControlsFakes.h"
#include "ScriptedChatServer.h"
#include "SpeechTestSupport.h"
#include "VoiceDialogueFixture.h"

#include "conversation/chat/ChatService.h"
#include "conversation/controls/ControlsViewModel.h"
#include "conversation/controls/SpeechRecognitionInput.h"
#include "conversation/controls/SpeechSynthesisOutput.h"
#include "conversation/speech/SpeechPermissions.h"
#include "core/ActiveUser.h"
#include "history/ChatHistoryViewModel.h"

#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "support/SoundDevices.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

namespace {
const QString speechRecognitionPage =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_SpeechRecognition");
const QString microphonePage =
    QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone");

// Against the local backend.
class VoiceDialogueTest : public BackendChatTest, public VoiceDialogueFixture
{
protected:
    void SetUp() override
    {
        BackendChatTest::SetUp();
        ControlsDependencies dependencies = fakeDependencies(recorder);
        useRealSpeech(dependencies);
        makeModel(std::move(dependencies));
    }

    void TearDown() override
    {
        model.reset();
        SpeechPermissions::setAnswersForTesting(std::nullopt);
        BackendChatTest::TearDown();
    }

    // Where a test hears or speaks with a real engine instead of a fake.
    virtual void useRealSpeech(ControlsDependencies &) {}

    // The user says `text` and falls silent; the reply streams in.
    void say(const QString &text)
    {
        input().hear(text);
        input().reportSilence(text);
        ASSERT_TRUE(waitUntil([this] { return !model->hasReplyTask(); }, 10s));
    }

    QList<ChatServerMessage> storedVoiceMessages()
    {
        return awaitTask(model->chatService().fetchMessages(1, 20, model->voiceTopicId(), std::nullopt)).messages;
    }

    LogCapture log;
};
} // namespace

TEST_F(VoiceDialogueTest, ListensSendsSpeaksAndListensAgain)
{
    model->startRecording();
    EXPECT_TRUE(model->isPreparingRecording());
    EXPECT_FALSE(model->isRecording());
    EXPECT_EQ(recorder.speech, QStringList{"authorize"});
    input().answer(SpeechAuthorizationResult::success());
    EXPECT_EQ(lastOf(recorder.speech), "start:");
    timers.flush();
    EXPECT_TRUE(model->isRecording());
    EXPECT_FALSE(model->isPreparingRecording());

    input().hear(QStringLiteral("Hello there"));
    EXPECT_EQ(model->recognizedText(), "Hello there");
    recorder.speech.clear();
    input().reportSilence(QStringLiteral("Hello there"));
    EXPECT_TRUE(model->isWaitingForAIResponse());
    EXPECT_TRUE(model->isRecording());
    EXPECT_EQ(model->recognizedText(), "");
    EXPECT_EQ(model->lastSentText(), "Hello there");
    EXPECT_EQ(recorder.speech, (QStringList{"stop", "stopSpeech"}));
    EXPECT_TRUE(log.contains("📤 Отправка голосового сообщения: Hello there"));
    EXPECT_TRUE(log.contains("⏸️ Распознавание остановлено для ожидания ответа AI"));
    EXPECT_TRUE(log.contains("🔊 Флаг остановки сброшен, готов к новому произношению"));
    ASSERT_TRUE(waitUntil([this] { return !model->hasReplyTask(); }, 10s));

    // The growing reply went to the synthesizer as it came, then once more
    // as final; nothing joined the message list.
    const QStringList texts = spoken();
    ASSERT_GE(texts.size(), 3);
    const QString reply = texts.last().mid(qsizetype(QStringLiteral("sayFinal:").size()));
    EXPECT_TRUE(texts.last().startsWith("sayFinal:"));
    EXPECT_EQ(texts.at(texts.size() - 2), "say:" + reply);
    for (qsizetype i = 1; i + 1 < texts.size(); ++i)
        EXPECT_TRUE(texts.at(i).startsWith(texts.at(i - 1))) << texts.at(i).toStdString();
    EXPECT_TRUE(model->messages().isEmpty());
    EXPECT_FALSE(model->isWaitingForAIResponse());
    EXPECT_TRUE(model->isSpeaking());
    EXPECT_EQ(recorder.calls, (QStringList{"startSpeechMode", "setSpeaking:true"}));
    EXPECT_TRUE(log.contains("🤖 Финальный AI ответ (голосовой режим): " + reply));
    EXPECT_TRUE(log.contains("✅ Финальный текст отправлен синтезатору, ожидаем завершения произношения"));

    // Sent in voice mode on a topic of its own, which the text dialogue
    // does not share.
    const std::optional<QString> topic = model->voiceTopicId();
    ASSERT_TRUE(topic);
    EXPECT_FALSE(model->currentTopicId());
    EXPECT_EQ(log.count("🎤 Получен topicId для голосового диалога: " + *topic), 1);
    const QList<ChatServerMessage> stored = storedVoiceMessages();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0).message, reply);

    // The spoken audio moves the mouth.
    ASSERT_TRUE(recorder.audioFeed);
    recorder.audioFeed(PcmBuffer(22050, 1, QList<float>(256, 0.1f)));
    EXPECT_EQ(lastOf(recorder.calls), "lipSync:256");

    // Done speaking: the gestures stop, the mouth closes, and 0.12 s later
    // the avatar listens again.
    recorder.calls.clear();
    recorder.speech.clear();
    log.clear();
    output().finishSpeaking();
    EXPECT_EQ(log.lines().first(), "🔄 onSpeechFinished вызван, isRecording: true, isSpeaking: false");
    EXPECT_EQ(recorder.calls, (QStringList{"stopAllAnimations", "setSpeaking:false", "lipSyncReset"}));
    EXPECT_FALSE(model->isSpeaking());
    EXPECT_TRUE(model->isPreparingRecording());
    EXPECT_EQ(model->lastSentText(), "");
    const double finished = clock.now();
    timers.advanceTo(finished + 0.119);
    EXPECT_TRUE(recorder.speech.isEmpty());
    timers.advanceTo(finished + ControlsViewModel::resumeListeningDelay);
    EXPECT_EQ(recorder.speech, (QStringList{"resetSilence", "start:"}));
    EXPECT_TRUE(model->isRecording());
    EXPECT_FALSE(model->isPreparingRecording());
    EXPECT_TRUE(log.contains("✅ Возобновляем распознавание речи"));
    EXPECT_TRUE(log.contains("🎤 Попытка возобновить распознавание, speechManager.isRecording: false"));
    EXPECT_TRUE(log.contains("🎤 Распознавание речи возобновлено"));

    // The same words may be said again; they go to the same topic.
    say(QStringLiteral("Hello there"));
    EXPECT_EQ(model->voiceTopicId(), topic);
    EXPECT_EQ(storedVoiceMessages().size(), 4);
    EXPECT_EQ(awaitTask(model->chatService().fetchTopics(1, 20, "desc")).total, 1);
}

TEST_F(VoiceDialogueTest, SilenceReportsThatAreNotSent)
{
    ASSERT_TRUE(listen());
    input().deliverSilence(QStringLiteral("  \n "));
    EXPECT_FALSE(model->hasReplyTask());
    EXPECT_FALSE(model->isWaitingForAIResponse());

    input().reportSilence(QStringLiteral("What time is it?"));
    ASSERT_TRUE(model->isWaitingForAIResponse());
    // Reported twice, or something else while the reply is awaited: sent once.
    input().deliverSilence(QStringLiteral("What time is it?"));
    input().deliverSilence(QStringLiteral("And the weather?"));
    ASSERT_TRUE(waitUntil([this] { return !model->hasReplyTask(); }, 10s));
    EXPECT_EQ(log.count("📤 Отправка голосового сообщения"), 1);

    // While the reply is spoken the recogniser is stopped: a report that
    // still comes is not sent over the avatar's voice.
    ASSERT_TRUE(model->isSpeaking());
    input().deliverSilence(QStringLiteral("And the weather?"));
    EXPECT_FALSE(model->hasReplyTask());
    EXPECT_EQ(log.count("📤 Отправка голосового сообщения"), 1);
    EXPECT_TRUE(log.contains("⚠️ Распознавание уже не слушает, сообщение о молчании пропущено"));
}

TEST_F(VoiceDialogueTest, SilenceWithoutWordsEndsVoiceMode)
{
    ASSERT_TRUE(listen());
    say(QStringLiteral("Hello"));
    finishSpeaking();
    ASSERT_TRUE(model->isRecording());
    ASSERT_TRUE(model->voiceTopicId());
    ASSERT_TRUE(model->chatService().isConnected());

    recorder.calls.clear();
    recorder.speech.clear();
    input().reportSilence(QString());
    EXPECT_FALSE(model->isRecording());
    EXPECT_FALSE(model->isPreparingRecording());
    EXPECT_FALSE(model->voiceTopicId());
    EXPECT_FALSE(model->chatService().isConnected());
    EXPECT_EQ(recorder.speech, (QStringList{"stop", "stopSpeech"}));
    EXPECT_EQ(recorder.calls, QStringList{"stopAllAnimations"});
    EXPECT_TRUE(log.contains("🛑 Полная остановка голосового режима и освобождение ресурсов, voiceTopicId сброшен, "
                             "WebSocket соединение разорвано"));
}

// The stop button after the recogniser reported but before its report was
// handled: nothing is sent, and the report's late end of voice mode does not
// clear what the user sees.
TEST_F(VoiceDialogueTest, AStopBeforeTheReportIsHandledSendsNothing)
{
    ASSERT_TRUE(listen());
    input().hear(QStringLiteral("Turn off the lights"));
    model->stopVoiceMode();
    input().deliverSilence(QStringLiteral("Turn off the lights"));
    EXPECT_FALSE(model->hasReplyTask());
    EXPECT_FALSE(model->isWaitingForAIResponse());
    EXPECT_FALSE(model->isRecording());
    EXPECT_FALSE(log.contains("📤 Отправка голосового сообщения"));
    EXPECT_TRUE(log.contains("⚠️ Распознавание уже не слушает, сообщение о молчании пропущено"));
    EXPECT_EQ(awaitTask(model->chatService().fetchTopics(1, 20, "desc")).total, 0);

    model->startRecording();
    input().answer(SpeechAuthorizationResult::failure(SpeechAuthorizationError::microphoneDenied));
    ASSERT_TRUE(model->voiceError());
    input().deliverSilence(QString());
    EXPECT_TRUE(model->voiceError());
}

TEST_F(VoiceDialogueTest, PermissionAnswersThatNoLongerApply)
{
    // Voice mode stopped while the question was open.
    model->startRecording();
    model->stopVoiceMode();
    input().answer(SpeechAuthorizationResult::success());
    timers.flush();
    EXPECT_FALSE(recorder.speech.contains("start:"));
    EXPECT_FALSE(model->isPreparingRecording());
    EXPECT_FALSE(model->isRecording());
    EXPECT_TRUE(log.contains("⚠️ Ответ на запрос разрешений устарел, пропускаем"));

    // The button pressed twice: the second question's answer counts.
    recorder.speech.clear();
    model->startRecording();
    model->startRecording();
    input().answer(SpeechAuthorizationResult::success());
    EXPECT_TRUE(model->isPreparingRecording());
    EXPECT_EQ(recorder.speech.count("start:"), 0);
    input().answer(SpeechAuthorizationResult::success());
    timers.flush();
    EXPECT_EQ(recorder.speech.count("start:"), 1);
    EXPECT_TRUE(model->isRecording());

    // An answer while the avatar speaks starts nothing and leaves no
    // spinner behind.
    model->stopVoiceMode();
    recorder.speech.clear();
    model->startRecording();
    output().speaking = true;
    input().answer(SpeechAuthorizationResult::success());
    EXPECT_FALSE(model->isPreparingRecording());
    EXPECT_FALSE(model->isRecording());
    EXPECT_FALSE(recorder.speech.contains("start:"));
    EXPECT_TRUE(log.contains("⚠️ Разрешения получены во время произношения, распознавание не запускаем"));

    // And the button itself is refused while the avatar speaks.
    recorder.speech.clear();
    log.clear();
    model->startRecording();
    EXPECT_TRUE(recorder.speech.isEmpty());
    EXPECT_FALSE(model->isPreparingRecording());
    EXPECT_EQ(log.lines(), QStringList{"⚠️ Нельзя начать распознавание во время произношения"});
}

TEST_F(VoiceDialogueTest, RefusedPermissionsSayWhatAndWhereToFixIt)
{
    struct Case
    {
        SpeechAuthorizationError error;
        QString message;
        QString page;
    };
    const QList<Case> cases = {
        {SpeechAuthorizationError::microphoneDenied,
         "Murrowvane does not have access to the microphone. Please allow microphone access in System Settings > "
         "Privacy & Security > Microphone.",
         microphonePage},
        {SpeechAuthorizationError::microphoneRestricted,
         "Microphone access is restricted by system policy (e.g., MDM or parental controls).", microphonePage},
        {SpeechAuthorizationError::speechRecognitionDenied,
         "Speech recognition access is denied. Please enable it in System Settings > Privacy & Security > Speech "
         "Recognition.",
         speechRecognitionPage},
        // Nothing to allow: no page to open.
        {SpeechAuthorizationError::microphoneUnavailable,
         "No microphone was found. Connect a microphone, then press the microphone button again.", QString()},
        {SpeechAuthorizationError::unknown, "Unable to access the microphone. Please check your privacy settings.",
         microphonePage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(speechAuthorizationErrorName(c.error).toStdString());
        model->startRecording();
        input().answer(SpeechAuthorizationResult::failure(c.error));
        EXPECT_EQ(model->voiceError(), c.message);
        EXPECT_EQ(model->voiceErrorSettingsURL(), QUrl(c.page));
        EXPECT_FALSE(model->isPreparingRecording());
        EXPECT_FALSE(model->isRecording());
        EXPECT_TRUE(log.contains("❌ Не получено разрешение на микрофон или распознавание речи: "
                                 + speechAuthorizationErrorName(c.error)));
        EXPECT_FALSE(recorder.speech.contains("start:"));
    }

    // "Open Settings" opens the application's settings once the click is
    // over; the banner stays. Without a page it opens them all the same.
    model->openVoiceErrorSettings();
    EXPECT_EQ(recorder.settingsOpened, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.settingsOpened, 1);
    EXPECT_TRUE(model->voiceError());
    model->closeTextDialog();
    EXPECT_TRUE(model->voiceErrorSettingsURL().isEmpty());
    model->openVoiceErrorSettings();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.settingsOpened, 2);

    // A granted retry clears the banner.
    model->startRecording();
    input().answer(SpeechAuthorizationResult::failure(SpeechAuthorizationError::microphoneDenied));
    model->startRecording();
    input().answer(SpeechAuthorizationResult::success());
    EXPECT_FALSE(model->voiceError());
    EXPECT_TRUE(model->voiceErrorSettingsURL().isEmpty());
}

TEST_F(VoiceDialogueTest, ARecogniserThatCannotStartSaysWhy)
{
    // The language.
    input().localeErrorOnStart = QStringLiteral("Распознаватель речи не поддерживает язык: Klingon");
    model->startRecording();
    input().answer(SpeechAuthorizationResult::success());
    timers.flush();
    EXPECT_EQ(model->localeError(), "Распознаватель речи не поддерживает язык: Klingon");
    EXPECT_FALSE(model->isRecording());
    EXPECT_FALSE(model->isPreparingRecording());
    EXPECT_TRUE(log.contains("❌ Ошибка настройки языка распознавания: Распознаватель речи не поддерживает язык: Klingon"));

    // No microphone.
    input().localeErrorOnStart.reset();
    input().audioErrorOnStart = QStringLiteral("No audio input device is available");
    model->startRecording();
    input().answer(SpeechAuthorizationResult::success());
    timers.flush();
    EXPECT_FALSE(model->localeError());
    EXPECT_EQ(model->voiceError(), "No audio input device is available");
    EXPECT_TRUE(model->voiceErrorSettingsURL().isEmpty());
    EXPECT_FALSE(model->isRecording());
    EXPECT_FALSE(model->isPreparingRecording());
    EXPECT_TRUE(log.contains("❌ Микрофон недоступен: No audio input device is available"));

    // The microphone gone between turns: voice mode ends with its topic.
    input().audioErrorOnStart.reset();
    model->closeTextDialog();
    ASSERT_TRUE(listen());
    say(QStringLiteral("Hello"));
    ASSERT_TRUE(model->voiceTopicId());
    input().audioErrorOnStart = QStringLiteral("No audio input device is available");
    finishSpeaking();
    EXPECT_FALSE(model->isRecording());
    EXPECT_FALSE(model->isPreparingRecording());
    EXPECT_FALSE(model->voiceTopicId());
    EXPECT_FALSE(model->chatService().isConnected());
    EXPECT_EQ(model->voiceError(), "No audio input device is available");
}

// A recogniser that stops by itself after it started (a model that does not
// load, a microphone that goes away) ends voice mode, whenever it happens:
// the panel never waits in listening or preparing for it.
TEST_F(VoiceDialogueTest, ARecogniserThatFailsEndsVoiceModeSayingWhy)
{
    const QString reason = QStringLiteral("The audio input \"Mic\" stopped (error 3)");
    struct Case
    {
        const char *when;
        std::function<void()> run;
    };
    const QList<Case> cases = {
        {"while listening",
         [&] {
             ASSERT_TRUE(listen());
             input().fail(reason);
         }},
        {"before its first start was published",
         [&] {
             input().failureAfterStart = reason;
             model->startRecording();
             input().answer(SpeechAuthorizationResult::success());
             timers.flush();
         }},
        {"as it resumed after a reply",
         [&] {
             ASSERT_TRUE(listen());
             say(QStringLiteral("Hello"));
             ASSERT_TRUE(model->chatService().isConnected());
             input().failureAfterStart = reason;
             finishSpeaking();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when);
        ASSERT_NO_FATAL_FAILURE(c.run());
        EXPECT_FALSE(model->isRecording());
        EXPECT_FALSE(model->isPreparingRecording());
        EXPECT_EQ(model->voiceError(), "Voice input stopped: " + reason);
        EXPECT_TRUE(model->voiceErrorSettingsURL().isEmpty());
        EXPECT_TRUE(log.contains("❌ Распознавание речи прервано: " + reason));
        EXPECT_TRUE(log.contains("🛑 Полная остановка голосового режима"));
        EXPECT_FALSE(model->voiceTopicId());
        EXPECT_FALSE(model->chatService().isConnected());
        // Whatever the stopped start still had queued changes nothing.
        timers.advance(1.0);
        EXPECT_FALSE(model->isRecording());
        EXPECT_FALSE(model->isPreparingRecording());
        EXPECT_TRUE(model->voiceError());
        input().failureAfterStart.reset();
        model->dismissVoiceError();
        log.clear();
    }

    // A failure report while voice mode is off changes nothing.
    input().fail(reason);
    EXPECT_FALSE(model->voiceError());
    EXPECT_FALSE(log.contains("❌ Распознавание речи прервано"));
}

TEST_F(VoiceDialogueTest, AFailedReplyEndsVoiceMode)
{
    ASSERT_TRUE(listen());
    say(QStringLiteral("Good morning"));
    finishSpeaking();
    ASSERT_TRUE(model->voiceTopicId());
    // Cut off after the first chunk: what came was being spoken.
    backend.setFault(QStringLiteral("/ws/=drop:1"));
    recorder.calls.clear();
    recorder.speech.clear();
    say(QStringLiteral("Give me a few ideas for a rainy weekend at home"));
    EXPECT_FALSE(model->isRecording());
    EXPECT_FALSE(model->isPreparingRecording());
    EXPECT_FALSE(model->isWaitingForAIResponse());
    EXPECT_FALSE(model->isSpeaking());
    EXPECT_FALSE(model->voiceTopicId());
    EXPECT_FALSE(model->chatService().isConnected());
    ASSERT_TRUE(model->voiceError());
    EXPECT_TRUE(model->voiceError()->startsWith("Ошибка связи с сервером: The connection to the chat server was lost"))
        << model->voiceError()->toStdString();
    EXPECT_TRUE(log.contains("❌ " + *model->voiceError()));
    EXPECT_EQ(lastOf(recorder.speech), "stopSpeech");
    EXPECT_EQ(lastOf(recorder.calls), "stopAllAnimations");
}

// The backend's error frame is the model's answer: spoken, and the avatar
// listens again on the same topic.
TEST_F(VoiceDialogueTest, TheBackendsErrorIsSpokenAndTheAvatarListensAgain)
{
    ASSERT_TRUE(listen());
    say(QStringLiteral("Good morning"));
    finishSpeaking();
    const std::optional<QString> topic = model->voiceTopicId();
    ASSERT_TRUE(topic);
    backend.setFault(QStringLiteral("/ws/=500:1"));
    recorder.calls.clear();
    recorder.speech.clear();
    say(QStringLiteral("Hello"));
    EXPECT_TRUE(log.contains("An error occurred: Internal server error"));
    EXPECT_EQ(spoken(), (QStringList{"say:Oops! Something went wrong ...", "sayFinal:Oops! Something went wrong ..."}));
    EXPECT_EQ(model->voiceError(), std::nullopt);
    EXPECT_TRUE(model->isRecording());
    EXPECT_TRUE(model->isSpeaking());
    EXPECT_EQ(model->voiceTopicId(), topic);
    EXPECT_TRUE(model->chatService().isConnected());
    EXPECT_FALSE(log.contains("Ошибка связи с сервером"));

    finishSpeaking();
    EXPECT_EQ(recorder.speech.mid(recorder.speech.size() - 2), (QStringList{"resetSilence", "start:"}));
    EXPECT_TRUE(model->isRecording());
    EXPECT_FALSE(model->isPreparingRecording());
    say(QStringLiteral("Hello again"));
    EXPECT_EQ(model->voiceTopicId(), topic);
    EXPECT_EQ(storedVoiceMessages().size(), 4); // the failed turn stored nothing
}

// The voice dialogue's topic deleted in the chat history, or by another
// client, gives way to a new one: the next utterance gets a real answer.
TEST_F(VoiceDialogueTest, ADeletedTopicGivesWayToANewOne)
{
    const QString apology = QStringLiteral("sayFinal:Oops! Something went wrong ...");
    ASSERT_TRUE(listen());
    say(QStringLiteral("Hello"));
    const std::optional<QString> deletedInHistory = model->voiceTopicId();
    ASSERT_TRUE(deletedInHistory);
    finishSpeaking();

    ChatHistoryViewModel history;
    history.startDeletingTopic(*deletedInHistory);
    ASSERT_TRUE(waitUntil([&] { return log.contains("✅ Deleted topic: " + *deletedInHistory); }));
    EXPECT_EQ(model->voiceTopicId(), std::nullopt);
    EXPECT_TRUE(log.contains("🗑️ Топик голосового диалога удалён, voiceTopicId сброшен: " + *deletedInHistory));
    recorder.speech.clear();
    say(QStringLiteral("Are you still there?"));
    ASSERT_FALSE(spoken().isEmpty());
    EXPECT_NE(lastOf(spoken()), apology);
    const std::optional<QString> deletedElsewhere = model->voiceTopicId();
    ASSERT_TRUE(deletedElsewhere);
    EXPECT_NE(deletedElsewhere, deletedInHistory);
    finishSpeaking();

    // Deleted where this application cannot hear of it: one apology, then
    // a new topic.
    ChatService elsewhere;
    awaitTask(elsewhere.deleteTopic(*deletedElsewhere));
    recorder.speech.clear();
    say(QStringLiteral("Hello?"));
    EXPECT_EQ(lastOf(spoken()), apology);
    EXPECT_EQ(model->voiceTopicId(), std::nullopt);
    finishSpeaking();
    recorder.speech.clear();
    say(QStringLiteral("Hello again"));
    ASSERT_FALSE(spoken().isEmpty());
    EXPECT_NE(lastOf(spoken()), apology);
    EXPECT_TRUE(model->voiceTopicId());
    EXPECT_NE(model->voiceTopicId(), deletedElsewhere);
}

TEST_F(VoiceDialogueTest, StoppingTheSpeechListensAgainOnTheSameTopic)
{
    ASSERT_TRUE(listen());
    model->stopSpeakingAndListen(); // nothing is spoken: nothing happens
    EXPECT_FALSE(log.contains("⏸️ Остановка воспроизведения"));
    EXPECT_TRUE(model->isRecording());

    // Cut off while the reply still streams.
    input().reportSilence(QStringLiteral("Give me a few ideas for a rainy weekend at home"));
    ASSERT_TRUE(waitUntil([this] { return model->isSpeaking(); }, 10s));
    const std::optional<QString> topic = model->voiceTopicId();
    recorder.calls.clear();
    recorder.speech.clear();
    model->stopSpeakingAndListen();
    EXPECT_TRUE(log.contains("⏸️ Остановка воспроизведения и переход в режим прослушивания"));
    EXPECT_FALSE(model->hasReplyTask());
    EXPECT_FALSE(model->isSpeaking());
    EXPECT_TRUE(model->isRecording());
    EXPECT_TRUE(model->isPreparingRecording());
    EXPECT_EQ(model->lastSentText(), "");
    EXPECT_EQ(recorder.speech, QStringList{"stopSpeech"});
    EXPECT_EQ(recorder.calls, (QStringList{"setSpeaking:false", "lipSyncReset", "stopAllAnimations"}));
    // The cancelled reply says nothing more.
    ASSERT_TRUE(waitUntil([this] { return log.contains("⚠️ Задача отменена, пропускаем финальный текст"); }, 10s));
    EXPECT_TRUE(log.contains("⚠️ Стриминг AI ответа был отменён"));
    EXPECT_EQ(recorder.speech, QStringList{"stopSpeech"});

    timers.advance(ControlsViewModel::resumeListeningDelay);
    EXPECT_TRUE(log.contains("✅ Возобновляем распознавание речи после остановки воспроизведения"));
    EXPECT_EQ(recorder.speech, (QStringList{"stopSpeech", "resetSilence", "start:"}));
    EXPECT_TRUE(model->isRecording());
    EXPECT_FALSE(model->isPreparingRecording());
    EXPECT_EQ(model->voiceTopicId(), topic);
    EXPECT_TRUE(model->chatService().isConnected());
}

TEST_F(VoiceDialogueTest, ListeningResumesOnceTheSynthesizerIsSilent)
{
    const QString retryLine = QStringLiteral("✅ Возобновляем распознавание речи (повторная попытка)");
    // Whether another piece still plays when the one retry comes.
    for (const bool stillSpeaking : {false, true}) {
        SCOPED_TRACE(stillSpeaking);
        ASSERT_TRUE(listen());
        say(QStringLiteral("Hello"));
        recorder.speech.clear();
        output().finishSpeaking();
        output().speaking = true; // another piece began meanwhile
        timers.advance(ControlsViewModel::resumeListeningDelay);
        EXPECT_TRUE(log.contains("⚠️ Отмена возобновления: синтезатор всё ещё говорит"));
        EXPECT_TRUE(recorder.speech.isEmpty());
        output().speaking = stillSpeaking;
        timers.advance(ControlsViewModel::resumeListeningRetryDelay);
        EXPECT_EQ(log.contains(retryLine), !stillSpeaking);
        timers.advance(10.0); // and no further try
        EXPECT_EQ(recorder.speech.count("start:"), stillSpeaking ? 0 : 1);
        EXPECT_EQ(model->isRecording() && !model->isPreparingRecording(), !stillSpeaking);
        // A failed retry ends voice mode rather than leave it preparing.
        EXPECT_EQ(model->isPreparingRecording() || model->isRecording(), !stillSpeaking);
        EXPECT_EQ(model->voiceError().has_value(), stillSpeaking);
        if (stillSpeaking) {
            EXPECT_EQ(model->voiceError(), "Listening could not resume while the avatar was still speaking.");
            EXPECT_TRUE(log.contains("❌ Распознавание не возобновлено: синтезатор всё ещё говорит"));
            EXPECT_FALSE(model->voiceTopicId());
        }
        output().speaking = false;
        model->stopVoiceMode();
        log.clear();
    }

    // Voice mode stopped before the speech ended, or within the 0.12 s.
    ASSERT_TRUE(listen());
    say(QStringLiteral("Hello"));
    model->stopVoiceMode();
    output().finishSpeaking();
    EXPECT_TRUE(log.contains("⚠️ Пропускаем возобновление распознавания: не в режиме записи"));
    EXPECT_FALSE(model->isPreparingRecording());

    ASSERT_TRUE(listen());
    say(QStringLiteral("Hello"));
    recorder.speech.clear();
    output().finishSpeaking();
    model->stopVoiceMode();
    timers.advance(1.0);
    EXPECT_FALSE(recorder.speech.contains("start:"));
    EXPECT_FALSE(model->isPreparingRecording());
}

namespace {
// Against a scripted socket server, for replies the local backend never
// gives.
class ScriptedVoiceTest : public ChatFixture, public VoiceDialogueFixture
{
protected:
    void SetUp() override
    {
        signIn(server.baseURL(), QStringLiteral("u1"), QStringLiteral("token-1"));
        makeModel(fakeDependencies(recorder));
    }

    void TearDown() override
    {
        model.reset();
        ChatFixture::TearDown();
    }

    ScriptedChatServer server;
};
} // namespace

TEST_F(ScriptedVoiceTest, RepliesAreSpokenAsTheyGrowAndAnEmptyOneOrAnErrorListensAgain)
{
    ASSERT_TRUE(listen());
    input().reportSilence(QStringLiteral("Count to three"));
    ASSERT_TRUE(server.waitForFrames(1));
    const QJsonObject frame = server.client().received.at(0);
    EXPECT_EQ(frame.value("content"), "Count to three");
    EXPECT_EQ(frame.value("data").toObject().value("mode"), "voice");
    EXPECT_FALSE(frame.contains("topic_id"));
    server.sendChunk("One.", false, "v1");
    server.sendChunk("One. Two.", false, "v1");
    server.sendChunk("One. Two. Three.", true, "v1");
    ASSERT_TRUE(waitUntil([this] { return !model->hasReplyTask(); }));
    EXPECT_EQ(spoken(), (QStringList{"say:One.", "say:One. Two.", "say:One. Two. Three.", "sayFinal:One. Two. Three."}));
    EXPECT_EQ(model->voiceTopicId(), "v1");
    finishSpeaking();

    // A reply without text: nothing to say, and listening resumes.
    LogCapture log;
    recorder.speech.clear();
    recorder.calls.clear();
    input().reportSilence(QStringLiteral("Say nothing"));
    ASSERT_TRUE(server.waitForFrames(2));
    EXPECT_EQ(server.client().received.at(1).value("topic_id"), "v1");
    server.sendChunk("", true, "v1");
    ASSERT_TRUE(waitUntil([this] { return !model->hasReplyTask(); }));
    EXPECT_TRUE(log.contains("⚠️ Ответ AI без текста, возобновляем распознавание"));
    EXPECT_FALSE(model->isWaitingForAIResponse());
    EXPECT_FALSE(model->isSpeaking());
    EXPECT_TRUE(model->isPreparingRecording());
    EXPECT_EQ(model->lastSentText(), "");
    EXPECT_FALSE(recorder.speech.contains("sayFinal:"));
    EXPECT_EQ(recorder.calls, (QStringList{"startSpeechMode", "stopAllAnimations"}));
    timers.advance(ControlsViewModel::resumeListeningDelay);
    EXPECT_EQ(recorder.speech.mid(recorder.speech.size() - 2), (QStringList{"resetSilence", "start:"}));
    EXPECT_TRUE(model->isRecording());
    EXPECT_FALSE(model->isPreparingRecording());

    // An error frame about another topic: the apology is spoken on this one.
    recorder.speech.clear();
    input().reportSilence(QStringLiteral("Still there?"));
    ASSERT_TRUE(server.waitForFrames(3));
    server.send({{"error", "Topic not found"}, {"code", 404}, {"room_id", "v9"}});
    ASSERT_TRUE(waitUntil([this] { return !model->hasReplyTask(); }));
    EXPECT_EQ(spoken(), (QStringList{"say:Oops! Something went wrong ...", "sayFinal:Oops! Something went wrong ..."}));
    EXPECT_EQ(model->voiceTopicId(), "v1");
    EXPECT_EQ(model->voiceError(), std::nullopt);
    finishSpeaking();
    EXPECT_TRUE(model->isRecording());
    input().reportSilence(QStringLiteral("Good"));
    ASSERT_TRUE(server.waitForFrames(4));
    EXPECT_EQ(server.client().received.at(3).value("topic_id"), "v1");

    // The next voice mode starts a topic of its own.
    model->stopVoiceMode();
    ASSERT_TRUE(listen());
    input().reportSilence(QStringLiteral("Hello again"));
    ASSERT_TRUE(server.waitForClients(2)); // a new connection
    ASSERT_TRUE(server.waitForFrames(1));
    EXPECT_FALSE(server.client().received.at(0).contains("topic_id"));
}

namespace {
// The real recogniser, with the test environment's microphone (a loud
// sine) or none.
class RecogniserTest : public VoiceDialogueTest
{
protected:
    void useRealSpeech(ControlsDependencies &dependencies) override { useRealRecogniser(dependencies); }
};
} // namespace

TEST_F(RecogniserTest, NoMicrophoneIsSaidInTheViewAndTheLog)
{
    // No input device at all, or none for want of the sound server: said in
    // plain words, with no settings to open (no permission can bring one).
    // Told the server is gone where it is not, it says the server cannot be
    // reached.
    struct Case
    {
        SpeechPermissions::MicrophoneStatus status;
        QString banner;
        QString statusLine;
        QString error;
    };
    const QList<Case> cases = {
        {SpeechPermissions::MicrophoneStatus::unavailable,
         "No microphone was found. Connect a microphone, then press the microphone button again.",
         "Mic status = UNAVAILABLE (no audio input device)", "microphoneUnavailable"},
        {SpeechPermissions::MicrophoneStatus::soundServerLost,
         "The sound server cannot be reached. Start it, then try again.",
         "Mic status = UNAVAILABLE (no connection to the sound server)", "soundServerLost"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        log.clear();
        SpeechPermissions::setAnswersForTesting(SpeechPermissions::Answers{c.status, false, SpeechPermissions::authorized});
        model->startRecording();
        ASSERT_TRUE(waitUntil([this] { return !model->isPreparingRecording(); }));
        EXPECT_EQ(model->voiceError(), c.banner);
        EXPECT_TRUE(model->voiceErrorSettingsURL().isEmpty());
        EXPECT_FALSE(model->isRecording());
        EXPECT_TRUE(log.contains(c.statusLine));
        EXPECT_TRUE(log.contains("❌ Не получено разрешение на микрофон или распознавание речи: " + c.error));
        model->dismissVoiceError();
    }

    // A device that is not there when recording starts.
    SpeechPermissions::setAnswersForTesting(SpeechPermissions::Answers{});
    realInput->manager().setInputDevice(AudioDevice());
    model->startRecording();
    ASSERT_TRUE(waitUntil([this] { return !model->isPreparingRecording(); }));
    EXPECT_EQ(model->voiceError(), "No audio input device is available");
    EXPECT_FALSE(model->isRecording());
    EXPECT_TRUE(log.contains("❌ Микрофон недоступен: No audio input device is available"));
}

// A model that is installed but does not load: voice mode ends with the
// banner instead of listening for ever.
TEST_F(RecogniserTest, AModelThatDoesNotLoadEndsVoiceModeSayingSo)
{
    if (settledAudioInputs().isEmpty())
        GTEST_SKIP() << "no microphone in this environment";
    const QTemporaryDir models;
    ASSERT_TRUE(writeUnloadableSpeechModel(models.path())) << "pocketsphinx-en-us is not installed";
    PocketSphinxModel::setSearchPathsForTesting(QStringList{models.path()});
    model->startRecording();
    const bool ended = waitUntil([this] { return model->voiceError().has_value(); }, 30s);
    PocketSphinxModel::setSearchPathsForTesting(std::nullopt);
    ASSERT_TRUE(ended);
    const QString reason = QStringLiteral("The speech model \"en-us\" could not be loaded");
    EXPECT_EQ(model->voiceError(), "Voice input stopped: " + reason);
    EXPECT_FALSE(model->isRecording());
    EXPECT_FALSE(model->isPreparingRecording());
    EXPECT_FALSE(realInput->isAudioEngineRunning());
    EXPECT_TRUE(log.contains("❌ Recognition error: " + reason));
    EXPECT_TRUE(log.contains("❌ Распознавание речи прервано: " + reason));
}

// A voice language whose model is not installed is said in the language
// banner; nothing is recorded, so nothing is heard as English and sent.
TEST_F(RecogniserTest, AVoiceLanguageWithoutItsModelIsSaidAndNothingIsRecorded)
{
    const EnglishOnlySpeechModels models;
    QSettings().setValue(userScopedKey(QStringLiteral("avatarLanguage")), "de-DE");
    model->startRecording();
    ASSERT_TRUE(waitUntil([this] { return !model->isPreparingRecording(); }));
    const QString error = QStringLiteral(
        "Распознаватель речи недоступен для языка: German (de-DE). Возможно, язык не установлен в системе.");
    EXPECT_EQ(model->localeError(), error);
    EXPECT_EQ(model->recognitionLanguage().value(), Language::GERMAN);
    EXPECT_FALSE(model->isRecording());
    EXPECT_FALSE(realInput->isAudioEngineRunning());
    EXPECT_TRUE(log.contains("❌ Ошибка настройки языка распознавания: " + error));
    EXPECT_FALSE(log.contains("✅ Используется язык распознавания: German (de-DE)"));
    EXPECT_FALSE(log.contains("🎤 Начало записи речи"));
}

// The avatar listens with its mouth at rest: the user's voice is not its
// own.
TEST_F(RecogniserTest, TheMicrophoneButtonListensWithTheMouthAtRest)
{
    if (settledAudioInputs().isEmpty())
        GTEST_SKIP() << "no microphone in this environment";
    std::atomic<int> buffers{0};
    realInput->manager().setOnAudioBuffer([&buffers](const PcmBuffer &) { buffers.fetch_add(1); });
    model->startRecording();
    ASSERT_TRUE(waitUntil([this] { return model->isRecording() && !model->isPreparingRecording(); }));
    EXPECT_TRUE(realInput->isAudioEngineRunning());
    EXPECT_FALSE(model->voiceError());
    // The loud test microphone has been heard for eight buffers, and what
    // their taps queued for the main thread has run.
    ASSERT_TRUE(waitUntil([&] { return model->audioLevel() > 0.4f && buffers.load() >= 8; }, 10s));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stage.mouthOpen(), 0.0f);
    model->stopVoiceMode();
    timers.flush();
    EXPECT_FALSE(realInput->isAudioEngineRunning());
    EXPECT_EQ(model->audioLevel(), 0.0f);
}

namespace {
// The real synthesizer, silent on the driven clock, with the lip sync fed
// from what it plays.
class SpokenReplyTest : public VoiceDialogueTest
{
protected:
    void useRealSpeech(ControlsDependencies &dependencies) override
    {
        dependencies.makeSpeechOutput = [] {
            return std::make_unique<SpeechSynthesisOutput>(SpeechAudioOutput::Mode::timed);
        };
    }
};
} // namespace

TEST_F(SpokenReplyTest, TheReplyIsHeardWithTheMouthAndThenTheAvatarListens)
{
    ASSERT_TRUE(listen());
    recorder.speech.clear();
    input().reportSilence(QStringLiteral("Hello there"));
    // Let the reply stream in and play out, 50 ms of speech at a time.
    const bool listensAgain = waitUntil(
        [this] {
            timers.advance(0.05);
            return recorder.speech.contains("start:") && model->isRecording() && !model->isPreparingRecording();
        },
        60s);
    ASSERT_TRUE(listensAgain);
    const auto lipSyncBuffers = std::count_if(recorder.calls.cbegin(), recorder.calls.cend(), [](const QString &call) {
        return call.startsWith(QLatin1String("lipSync:"));
    });
    EXPECT_GT(lipSyncBuffers, 10);
    EXPECT_EQ(recorder.calls.first(), "startSpeechMode");
    EXPECT_EQ(recorder.calls.at(1), "setSpeaking:true");
    EXPECT_TRUE(recorder.calls.contains("lipSyncReset"));
    EXPECT_EQ(recorder.calls.count("stopAllAnimations"), 1);
    EXPECT_FALSE(model->isSpeaking());
    EXPECT_EQ(model->lastSentText(), "");
}
