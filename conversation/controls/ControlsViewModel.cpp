/*
 * Backs the conversation controls: a streamed text chat, a spoken voice loop, paging of older
 * messages, speech permission errors and the avatar's dialogue animation and lip sync. Every send
 * appends to the message list and starts one reply task through startReplyTask, which cancels the
 * previous task first; streamReply reads the chunks and hands each one to the text or the voice
 * handler. The voice loop goes from recording, through a silence report and sendVoiceMessage, to
 * synthesised speech, then handleSpeechFinished and listenAgain, which resumes recognition.
 * m_voiceSession is raised by startRecording and stopVoiceMode, so answers and queued checks from
 * an older session see they are stale. Paging uses m_pagingGeneration the same way for page
 * fetches.
 */
#include "ControlsViewModel.h"

#include "SpeechInput.h"
#include "SpeechOutput.h"

#include "backend/TokenStore.h"
#include "conversation/chat/ChatError.h"
#include "conversation/chat/ChatService.h"
#include "core/ActiveAvatarSource.h"
#include "core/ActiveUser.h"
#include "library/WebViewManager.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "platform/PcmBuffer.h"
#include "platform/SoundServer.h"
#include "platform/Tasks.h"
#include "stage/AnimationStateHelper.h"
#include "stage/AudioLipSync.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/DialogAnimator.h"
#include "stage/FacialAnimationManager.h"

#include <QSettings>
#include <QTimer>

namespace {
// Writes value into field only when the two differ and returns whether it wrote, so each setter
// below emits its signal once per real change; e.g. setIsRecording(true) called twice emits
// isRecordingChanged once.
template<typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

ControlsViewModel::ControlsViewModel(ControlsDependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
    , m_messages(std::make_unique<ChatMessageListModel>())
    , m_chatService(std::make_unique<ChatService>())
    , m_speechManager(m_dependencies.makeSpeechInput())
    , m_speechSynthesizer(m_dependencies.makeSpeechOutput())
{
    // The input's signals are connected with this as context, so they stop once this object is
    // destroyed; the lambdas read the new value from input at delivery time.
    SpeechInput *input = m_speechManager.get();
    connect(input, &SpeechInput::recognizedTextChanged, this, [this, input] { setRecognizedText(input->recognizedText()); });
    connect(input, &SpeechInput::audioLevelChanged, this, [this, input] { setAudioLevel(input->audioLevel()); });
    connect(input, &SpeechInput::localeErrorChanged, this, [this, input] { setLocaleError(input->localeError()); });
    connect(input, &SpeechInput::recordingFailed, this, &ControlsViewModel::handleRecognitionFailed);
    connect(input, &SpeechInput::audioEngineStartingChanged, this, [this, input] {
        // Acts only when updateRecordingState parked a wait for the session still running
        // (m_microphoneAwaited is non-zero and equals m_voiceSession) and the engine has stopped
        // starting. A wait from an older session, or zero meaning no wait, is ignored.
        if (m_microphoneAwaited == 0 || m_microphoneAwaited != m_voiceSession || input->isAudioEngineStarting())
            return;
        m_microphoneAwaited = 0;
        updateRecordingState();
    });
    // These callbacks are handed to the speech objects as plain functions rather than Qt
    // connections, so each one checks a QPointer and does nothing once this view model is gone.
    const QPointer<ControlsViewModel> self(this);
    input->setOnSilenceTimeout([self] {
        if (self)
            self->handleSilenceTimeout();
    });
    input->setOnSilenceWithText([self](const QString &text) {
        if (self)
            self->handleSilenceWithText(text);
    });
    m_speechSynthesizer->setOnSpeechFinished([self] {
        if (self)
            self->handleSpeechFinished();
    });

    // Only a userInfo value that really holds a Language is applied; a value of any other type
    // under that key is ignored.
    EventBus::shared().observe(BusEvents::LanguageChanged, this, [this](const BusEvent &event) {
        const QVariant language = event.userInfo.value(QStringLiteral("language"));
        if (language.metaType() == QMetaType::fromType<Language>())
            handleLanguageChanged(language.value<Language>());
    });
    // A topic deleted elsewhere is dropped from whichever dialogue, text or voice, still refers to
    // it.
    EventBus::shared().observe(BusEvents::TopicDeleted, this, [this](const BusEvent &event) {
        forgetDeletedTopic(event.userInfo.value(QStringLiteral("topicId")).toString());
    });
    // Reads the per-user stored language; a legacy code found there is rewritten in the current
    // form (see loadLanguage).
    m_recognitionLanguage = loadLanguage();
}

ControlsViewModel::~ControlsViewModel()
{
    // Cancels the running reply's token on teardown; the reply coroutines check their QPointer
    // after each await before touching this object.
    cancelReplyTask();
}

AvatarOverlayCoordinator *ControlsViewModel::coordinator() const
{
    return m_coordinator;
}

void ControlsViewModel::setCoordinator(AvatarOverlayCoordinator *coordinator)
{
    m_coordinator = coordinator;
}

void ControlsViewModel::setupDialogAnimationController()
{
    // Needs the coordinator set beforehand, or nothing is built. The dialogue animator is built
    // even for a null face, but lip sync is configured only when a face exists.
    if (!m_coordinator)
        return;
    FacialAnimationManager *face = m_coordinator->facialAnimationManager();
    makeDialogAnimator(face);
    if (face)
        configureLipSync(face);
    Log::write(QStringLiteral("✅ DialogAnimationController инициализирован"));
}

void ControlsViewModel::makeDialogAnimator(FacialAnimationManager *face)
{
    // Built for this face and the coordinator's animation helper. m_dialogFace records the face it
    // was built for, so configureLipSync can tell when a newer face arrives.
    m_dialogAnimationController =
        m_dependencies.makeDialogAnimator(face, m_coordinator ? m_coordinator->animationStateHelper() : nullptr);
    m_dialogFace = face;
}

void ControlsViewModel::configureLipSync(FacialAnimationManager *face)
{
    // Each call builds a new lip-sync controller. The synthesiser's buffer callback reads
    // m_lipSyncController when each buffer arrives, so buffers go to whichever controller is
    // current then.
    m_lipSyncController = m_dependencies.makeLipSync(face, lipSyncInputGain);
    const QPointer<ControlsViewModel> self(this);
    m_speechSynthesizer->setOnAudioBuffer([self](const PcmBuffer &buffer) {
        if (self && self->m_lipSyncController)
            self->m_lipSyncController->processAudioBuffer(buffer);
    });
    // Every new face replaces the one before in the stage, which lets the
    // old one go: the dialogue animations follow it, or emotions and the
    // neutral reset would reach no face at all.
    if (m_dialogAnimationController && m_coordinator && m_dialogFace != face)
        makeDialogAnimator(face);
    Log::write(QStringLiteral("🎛️ LipSyncController configured with FacialAnimationManager"));
}

std::optional<QString> ControlsViewModel::activeAvatarId() const
{
    // Each missing link (coordinator, avatar source, active avatar) yields nullopt, and the reply
    // is then requested with no avatar id.
    if (!m_coordinator)
        return std::nullopt;
    const ActiveAvatarSource *library = m_coordinator->avatarSource();
    if (!library)
        return std::nullopt;
    const std::optional<StoredAvatar> avatar = library->activeAvatar();
    if (!avatar)
        return std::nullopt;
    return avatar->avatarId;
}

void ControlsViewModel::sendMessage()
{
    // Input that is empty or only whitespace sends nothing and stays in the field as typed;
    // otherwise the field is cleared before the reply starts.
    const QString text = m_inputText.trimmed();
    if (text.isEmpty())
        return;
    // The avatar id is read at send time, so switching avatars while the reply streams does not
    // change this request.
    const std::optional<QString> avatarId = activeAvatarId();
    setInputText(QString());
    addUserMessage(text);
    // startReplyTask cancels any reply still streaming, text or voice, before this one begins.
    startReplyTask([this, text, avatarId](CancellationToken token) { return runTextReply(text, avatarId, token); });
}

void ControlsViewModel::addUserMessage(const QString &text)
{
    ChatMessage message;
    message.role = ChatMessage::ChatRole::user;
    message.content = text;
    message.timestamp = QDateTime::currentDateTimeUtc();
    m_messages->append(message);
    // Opens a new exchange: waiting until the first model chunk, no streaming text, and no model
    // message to update, so the first chunk appends a fresh message.
    setIsWaitingForResponse(true);
    setCurrentStreamingMessage(QString());
    m_currentModelMessageId.reset();
}

void ControlsViewModel::startReplyTask(const std::function<QCoro::Task<>(CancellationToken)> &run)
{
    // One reply at a time: the earlier token is cancelled, then a new token is stored as the
    // current task and passed to run. The task compares against that stored slot later to tell
    // whether it was replaced.
    cancelReplyTask();
    const CancellationToken token;
    m_currentStreamTask = token;
    spawn(run(token), QStringLiteral("ControlsViewModel"));
}

void ControlsViewModel::cancelReplyTask()
{
    // With no reply running, this only clears an already empty slot.
    if (m_currentStreamTask)
        m_currentStreamTask->cancel();
    m_currentStreamTask.reset();
}

QCoro::Task<ControlsViewModel::ReplyEnd> ControlsViewModel::streamReply(
    QString text, std::optional<QString> topicId, ChatMode mode, std::optional<QString> avatarId,
    CancellationToken token, std::function<void(const ChatReplyChunk &)> apply)
{
    // Checked after each read: once this object is gone, the loop ends before another chunk is
    // applied.
    const QPointer<ControlsViewModel> self(this);
    ChatService &chat = *m_chatService;
    ReplyEnd end;
    try {
        // The same token is passed to the send and to every read of the stream; the topic and mode
        // come from the caller's dialogue.
        ChatReplyStream stream = co_await chat.sendMessage(text, topicId, mode, std::nullopt, avatarId, token);
        for (;;) {
            const std::optional<ChatReplyChunk> chunk = co_await stream.next(token);
            // A nullopt chunk marks the end of the stream.
            if (!chunk || !self)
                break;
            // Whichever dialogue sent it: a topic the backend no longer has
            // is left before the chunk is applied.
            if (chunk->missingTopicId)
                forgetDeletedTopic(*chunk->missingTopicId);
            // apply is the caller's handler: applyTextChunk for the text dialogue, or the lambda
            // in runVoiceReply for voice.
            apply(*chunk);
        }
    } catch (const CancellationError &) {
        // A cancellation is reported through cancelled and never through failure, so callers show
        // no error for it. Exceptions other than these two types are not caught here.
        end.cancelled = true;
    } catch (const AppError &error) {
        // A failure after the cancellation (the stop disconnected) is the
        // cancellation's.
        if (token.isCancelled())
            end.cancelled = true;
        else
            end.failure = error.description();
    }
    co_return end;
}

QCoro::Task<> ControlsViewModel::runTextReply(QString text, std::optional<QString> avatarId, CancellationToken token)
{
    const QPointer<ControlsViewModel> self(this);
    // The text dialogue sends with m_currentTopicId, which applyTextChunk updates as soon as the
    // backend names a topic.
    const ReplyEnd end = co_await streamReply(text, m_currentTopicId, ChatMode::chat, avatarId, token,
                                              [this](const ChatReplyChunk &chunk) { applyTextChunk(chunk); });
    // A cancelled task, or one a newer send replaced, leaves the state to
    // the reply that runs now.
    if (end.cancelled || !self || token.isCancelled())
        co_return;
    // Reached only by the task that is still current: it clears the slot and ends the waiting and
    // streaming state. A failure is then appended as an error message after the partial reply, if
    // any.
    self->m_currentStreamTask.reset();
    self->finishTextResponse();
    if (end.failure) {
        Log::write(QStringLiteral("❌ Ошибка текстового диалога: ") + *end.failure);
        self->showReplyFailure(*end.failure);
    }
}

void ControlsViewModel::applyTextChunk(const ChatReplyChunk &chunk)
{
    // A topic id different from the current one, e.g. the first reply of a dialogue that had none,
    // restarts paging: page 0, more pages assumed, initial load pending. The generation bump makes
    // any page fetch still in flight discard its result.
    if (chunk.topicId && m_currentTopicId != chunk.topicId) {
        m_currentTopicId = chunk.topicId;
        m_isInitialLoadComplete = false;
        ++m_pagingGeneration;
        setCurrentPage(0);
        setCanLoadMoreMessages(true);
        Log::write(QStringLiteral("📝 Получен topicId для текстового диалога: ") + *chunk.topicId);
    }
    const ChatMessage &received = chunk.message;
    // Chunks that echo the user's own message carry only the topic; addUserMessage already added
    // that message to the list.
    if (received.role == ChatMessage::ChatRole::user)
        return;
    // Only the first model chunk of an exchange gets here: it ends waiting and starts the
    // text-mode animation with that chunk's emotion hint.
    if (m_isWaitingForResponse) {
        setIsWaitingForResponse(false);
        if (m_dialogAnimationController)
            m_dialogAnimationController->startTextMode(received.emotionHint);
    }
    // The chunk's content replaces rather than appends. If the model message is still in the list,
    // it is replaced in place and keeps its id and first timestamp. If it was never added, or has
    // left the list since (e.g. a clear), a new message is appended and its id remembered.
    const std::optional<qsizetype> index =
        m_currentModelMessageId ? m_messages->indexOf(*m_currentModelMessageId) : std::nullopt;
    ChatMessage message;
    message.role = ChatMessage::ChatRole::model;
    message.content = received.content;
    message.emotionHint = received.emotionHint;
    if (index) {
        message.id = *m_currentModelMessageId;
        message.timestamp = m_messages->messages().at(*index).timestamp;
        m_messages->replace(*index, message);
    } else {
        m_currentModelMessageId = message.id;
        message.timestamp = received.timestamp;
        m_messages->append(message);
    }
    setCurrentStreamingMessage(received.content);
}

// Forgets the model message id, so the next exchange's first chunk appends a new message instead
// of overwriting this one; the animations stop as well.
void ControlsViewModel::finishTextResponse()
{
    setIsWaitingForResponse(false);
    setCurrentStreamingMessage(QString());
    m_currentModelMessageId.reset();
    if (m_dialogAnimationController)
        m_dialogAnimationController->stopAllAnimations();
}

// Each dialogue is checked on its own, so one id can clear both, and an id matching neither
// changes nothing.
void ControlsViewModel::forgetDeletedTopic(const QString &topicId)
{
    if (m_currentTopicId == topicId) {
        m_currentTopicId.reset();
        Log::write(QStringLiteral("🗑️ Топик текстового диалога удалён, topicId сброшен: ") + topicId);
    }
    if (m_voiceTopicId == topicId) {
        m_voiceTopicId.reset();
        Log::write(QStringLiteral("🗑️ Топик голосового диалога удалён, voiceTopicId сброшен: ") + topicId);
    }
}

// Failures show as a model-side message flagged isError, timestamped now.
void ControlsViewModel::showReplyFailure(const QString &text)
{
    ChatMessage message;
    message.role = ChatMessage::ChatRole::model;
    message.content = text;
    message.timestamp = QDateTime::currentDateTimeUtc();
    message.isError = true;
    m_messages->append(message);
}

QCoro::Task<int> ControlsViewModel::loadPreviousMessages()
{
    // A second call while one is loading returns 0 without emitting; the running load emits its
    // own count.
    if (m_isLoadingPreviousMessages)
        co_return 0; // the running load reports
    const QPointer<ControlsViewModel> self(this);
    // After a completed load has reached the last page, the caller still gets
    // previousMessagesLoaded(0) and no request is made.
    if (m_isInitialLoadComplete && !m_canLoadMoreMessages) {
        Q_EMIT previousMessagesLoaded(0);
        co_return 0;
    }
    const std::optional<QString> accessToken = co_await TokenStore::accessToken();
    // Rechecked after the await: the object may be gone, or another call may have begun loading
    // while the token was fetched.
    if (!self || m_isLoadingPreviousMessages)
        co_return 0;
    if (!accessToken) {
        Log::write(QStringLiteral("❌ Cannot load messages: not authenticated"));
        Q_EMIT previousMessagesLoaded(0);
        co_return 0;
    }
    setIsLoadingPreviousMessages(true);
    // m_currentPage is the zero-based index of the last page loaded, while requests are one-based.
    // The first load asks for page 1 and stores 0; the next asks for 0 + 2 = 2 and stores 1; the
    // one after asks for 3.
    const qint64 page = m_isInitialLoadComplete ? m_currentPage + 2 : 1;
    // Snapshot of the paging generation. A new topic or closeTextDialog raises it, and a mismatch
    // once the fetch returns discards the page.
    const quint64 generation = m_pagingGeneration;
    ChatService &chat = *m_chatService;
    std::optional<MessagesPaginatedResponse> reply;
    QString failure;
    try {
        // Fetches for the text dialogue's topic as it stands when the request goes out; with no
        // topic, nullopt is passed.
        reply = co_await chat.fetchMessages(page, previousMessagesPageSize, std::nullopt, m_currentTopicId);
    } catch (const AppError &error) {
        failure = error.description();
    }
    if (!self)
        co_return 0;
    int added = 0;
    // A failed fetch clears loading but leaves the page and canLoadMore as they were, so the next
    // call asks for the same page again.
    if (!reply) {
        Log::write(QStringLiteral("❌ Failed to load messages: ") + failure);
        setIsLoadingPreviousMessages(false);
    } else if (generation != m_pagingGeneration) {
        // The topic changed or the dialogue closed meanwhile: the page
        // belongs to a paging that has started over.
        setIsLoadingPreviousMessages(false);
    } else {
        added = prependPreviousMessages(*reply);
    }
    // Every path past the loading check emits, with 0 when nothing was added (failure or a stale
    // generation).
    Q_EMIT previousMessagesLoaded(added);
    co_return added;
}

void ControlsViewModel::startLoadingPreviousMessages()
{
    // The coroutine takes a QPointer, so a view model destroyed before it starts is skipped. The
    // returned count is dropped, since previousMessagesLoaded already reports it.
    spawn([](QPointer<ControlsViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->loadPreviousMessages();
    }(this),
          QStringLiteral("ControlsViewModel"));
}

int ControlsViewModel::prependPreviousMessages(const MessagesPaginatedResponse &reply)
{
    // The whole page is prepended as one block above the messages already shown.
    const QList<ChatMessage> older = ChatService::chronologicalMessages(reply);
    m_messages->prepend(older);
    // reply.page is one-based. E.g. page 3 of 5 stores 2 as m_currentPage and leaves more to load,
    // and the next load asks for 2 + 2 = 4; page 5 of 5 turns canLoadMore off.
    setCurrentPage(int(reply.page - 1));
    setTotalPages(int(reply.total_pages));
    setCanLoadMoreMessages(reply.page < reply.total_pages);
    m_isInitialLoadComplete = true;
    setIsLoadingPreviousMessages(false);
    return int(older.size());
}

// Resets everything the text dialogue holds: the reply task, the list, waiting and streaming,
// paging (the generation bump discards a fetch in flight), input focus, and the voice and locale
// errors shown in the panel.
void ControlsViewModel::closeTextDialog()
{
    cancelReplyTask();
    m_messages->clear();
    setIsWaitingForResponse(false);
    setCurrentStreamingMessage(QString());
    m_currentModelMessageId.reset();
    setCurrentPage(0);
    setTotalPages(0);
    setCanLoadMoreMessages(true);
    m_isInitialLoadComplete = false;
    ++m_pagingGeneration;
    setIsInputFocused(false);
    setVoiceError(std::nullopt);
    setVoiceErrorSettingsURL(QUrl());
    setLocaleError(std::nullopt);
    if (m_dialogAnimationController)
        m_dialogAnimationController->stopAllAnimations();
    m_currentTopicId.reset();
    // The topic is cleared before the disconnect, so the next text send goes out with no topic id.
    m_chatService->disconnect();
    Log::write(QStringLiteral("🗑️ Текстовый диалог закрыт, topicId сброшен, WebSocket соединение разорвано"));
}

// Only the helper acts. The log lines record which links existed at the call, and the
// facial-expression flag is passed to the helper along with the stop.
void ControlsViewModel::stopCurrentAnimation()
{
    AnimationStateHelper *helper = m_coordinator ? m_coordinator->animationStateHelper() : nullptr;
    Log::write(QStringLiteral("🛑 ControlsViewModel.stopCurrentAnimation() called"));
    Log::write(QStringLiteral("🛑 coordinator exists: ") + boolText(m_coordinator));
    Log::write(QStringLiteral("🛑 animationStateHelper exists: ") + boolText(helper));
    Log::write(QStringLiteral("🛑 isPlayingManualAnimation: ") + boolText(m_isPlayingManualAnimation)
               + QStringLiteral(", isFacialExpressionApplied: ") + boolText(m_isFacialExpressionApplied));
    if (helper)
        helper->stopCurrentAnimation(m_isFacialExpressionApplied);
}

void ControlsViewModel::dismissLocaleError()
{
    setLocaleError(std::nullopt);
}

void ControlsViewModel::dismissVoiceError()
{
    setVoiceError(std::nullopt);
    setVoiceErrorSettingsURL(QUrl());
}

// Maps codes that older settings stored to Language values. Matching is exact and case-sensitive,
// so entry order does not matter, and an unknown code yields nullopt.
std::optional<Language> ControlsViewModel::legacyLanguage(QStringView code)
{
    static const QList<std::pair<QStringView, Language::Case>> codes = {
        {u"ch", Language::CHINESE},          {u"de", Language::GERMAN},   {u"en-IE", Language::ENGLISH_IRELAND},
        {u"en", Language::ENGLISH},          {u"es-MX", Language::SPANISH_MEXICO},
        {u"es", Language::SPANISH},          {u"fr", Language::FRENCH},   {u"it", Language::ITALIAN},
        {u"jp", Language::JAPANESE},         {u"kr", Language::KOREAN},   {u"pt-BR", Language::PORTUGAL_BRAZIL},
        {u"pt", Language::PORTUGESE},        {u"tr", Language::TURKISH},  {u"ru", Language::RUSSIAN},
        {u"uk", Language::UKRAINIAN},        {u"", Language::DEFAULT},
    };
    for (const auto &[legacy, language] : codes) {
        if (legacy == code)
            return Language(language);
    }
    return std::nullopt;
}

// The key is scoped to the active user. A missing key or an unrecognised value gives DEFAULT, and
// a current raw value is returned as stored. A legacy code is converted and written back, so the
// next read finds the current form.
Language ControlsViewModel::loadLanguage()
{
    QSettings settings;
    const QString key = userScopedKey(m_languageKey);
    if (!settings.contains(key))
        return Language::DEFAULT;
    const QString stored = settings.value(key).toString();
    if (const std::optional<Language> language = Language::fromRawValue(stored))
        return *language;
    if (const std::optional<Language> language = legacyLanguage(stored)) {
        settings.setValue(key, language->rawValue());
        return *language;
    }
    return Language::DEFAULT;
}

// A language that differs is applied on a later event-loop turn through a zero-delay timer bound
// to this object; the same raw value does nothing.
void ControlsViewModel::updateRecognitionLanguageIfNeeded(Language language)
{
    if (language.rawValue() == m_recognitionLanguage.rawValue())
        return;
    QTimer::singleShot(0, this, [this, language] { setRecognitionLanguage(language); });
}

// Language changes from the event bus apply at once. Both this and the deferred path compare by
// raw value, so an equal language neither emits nor logs.
void ControlsViewModel::handleLanguageChanged(Language language)
{
    if (language.rawValue() == m_recognitionLanguage.rawValue())
        return;
    setRecognitionLanguage(language);
    Log::write(QStringLiteral("🌐 Voice Language updated: ") + language.displayName());
}

// Reached from setIsSpeaking only on a real change. Lip sync is reset only when speech ends; a
// start only tells the animator.
void ControlsViewModel::handleSpeakingChanged(bool speaking)
{
    if (m_dialogAnimationController)
        m_dialogAnimationController->setSpeaking(speaking);
    if (!speaking && m_lipSyncController)
        m_lipSyncController->reset();
}

// MARK: Voice dialogue

QUrl ControlsViewModel::microphoneSettingsURL()
{
    // The pages a refused permission names. This desktop has no such pages:
    // "Open Settings" opens the application's settings window instead.
    static const QUrl url(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
    return url;
}

QUrl ControlsViewModel::speechRecognitionSettingsURL()
{
    static const QUrl url(
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_SpeechRecognition"));
    return url;
}

// The unknown case falls through to the generic text after the switch. For a lost sound server,
// the server's own problem text is used, and its unreachable text only when the problem text is
// empty.
QString ControlsViewModel::authorizationErrorMessage(SpeechAuthorizationError error)
{
    switch (error) {
    case SpeechAuthorizationError::microphoneDenied:
        return QStringLiteral("Murrowvane does not have access to the microphone. Please allow microphone access in "
                              "System Settings > Privacy & Security > Microphone.");
    case SpeechAuthorizationError::microphoneRestricted:
        return QStringLiteral("Microphone access is restricted by system policy (e.g., MDM or parental controls).");
    case SpeechAuthorizationError::speechRecognitionDenied:
        return QStringLiteral("Speech recognition access is denied. Please enable it in System Settings > Privacy & "
                              "Security > Speech Recognition.");
    case SpeechAuthorizationError::microphoneUnavailable:
        return QStringLiteral("No microphone was found. Connect a microphone, then press the microphone button again.");
    case SpeechAuthorizationError::soundServerLost: {
        const QString problem = SoundServer::problem();
        return problem.isEmpty() ? SoundServer::unreachableText() : problem;
    }
    case SpeechAuthorizationError::unknown:
        break;
    }
    return QStringLiteral("Unable to access the microphone. Please check your privacy settings.");
}

QUrl ControlsViewModel::authorizationErrorSettingsURL(SpeechAuthorizationError error)
{
    // No setting brings a missing microphone or the sound server back.
    if (error == SpeechAuthorizationError::microphoneUnavailable || error == SpeechAuthorizationError::soundServerLost)
        return QUrl();
    // The speech recognition page is used only when its URL is valid; every other error falls back
    // to the microphone page.
    if (error == SpeechAuthorizationError::speechRecognitionDenied && speechRecognitionSettingsURL().isValid())
        return speechRecognitionSettingsURL();
    return microphoneSettingsURL();
}

// Refused while the synthesiser speaks: no session starts and no state changes.
void ControlsViewModel::startRecording()
{
    if (m_speechSynthesizer->isSynthesizerSpeaking()) {
        Log::write(QStringLiteral("⚠️ Нельзя начать распознавание во время произношения"));
        return;
    }
    // The new session number makes answers to earlier authorisation requests and queued state
    // checks stale, and a pending resume is dropped.
    ++m_voiceSession;
    m_resumeListening.invalidate();
    setIsPreparingRecording(true);
    askToListen();
}

void ControlsViewModel::askToListen()
{
    // The language is reread from settings at each request, so a change made since startup is
    // used; the recognition language property follows on a later turn.
    const Language language = loadLanguage();
    updateRecognitionLanguageIfNeeded(language);
    const quint64 session = m_voiceSession;
    const QPointer<ControlsViewModel> self(this);
    // The answer can arrive after this object is destroyed or after another press; the QPointer
    // and the session captured here cover both.
    m_speechManager->requestAuthorization([self, language, session](const SpeechAuthorizationResult &result) {
        if (self)
            self->handleAuthorizationResult(result, language, session);
    });
}

void ControlsViewModel::handleAuthorizationResult(const SpeechAuthorizationResult &result, Language language,
                                                  quint64 session)
{
    if (session != m_voiceSession) {
        // Voice mode stopped, or the button was pressed again, since the
        // question: the state is theirs.
        Log::write(QStringLiteral("⚠️ Ответ на запрос разрешений устарел, пропускаем"));
        return;
    }
    if (m_speechSynthesizer->isSynthesizerSpeaking()) {
        // Nothing starts now, so nothing would end the preparing state.
        Log::write(QStringLiteral("⚠️ Разрешения получены во время произношения, распознавание не запускаем"));
        setIsPreparingRecording(false);
        return;
    }
    // An error goes through setVoiceError(SpeechAuthorizationError), which also ends preparing and
    // recording and attaches the settings link for that error.
    if (const std::optional<SpeechAuthorizationError> error = result.error()) {
        setVoiceError(*error);
        Log::write(QStringLiteral("❌ Не получено разрешение на микрофон или распознавание речи: ")
                   + speechAuthorizationErrorName(*error));
        return;
    }
    // Success clears any earlier locale or voice error before listening starts.
    setLocaleError(std::nullopt);
    setVoiceError(std::nullopt);
    setVoiceErrorSettingsURL(QUrl());
    beginRecognition(language);
}

// The link is cleared before the message is set and filled in after it, so listeners told of the
// new message see an empty link, not the previous error's.
void ControlsViewModel::setVoiceError(SpeechAuthorizationError error)
{
    setIsPreparingRecording(false);
    setIsRecording(false);
    setVoiceErrorSettingsURL(QUrl());
    setVoiceError(authorizationErrorMessage(error));
    setVoiceErrorSettingsURL(authorizationErrorSettingsURL(error));
}

void ControlsViewModel::beginRecognition(Language language)
{
    // A running engine is stopped first, so startRecording begins from a stopped engine.
    if (m_speechManager->isAudioEngineRunning())
        m_speechManager->stopRecording();
    startListening(language);
}

void ControlsViewModel::resumeRecognition()
{
    // Like beginRecognition, but the language is reread from settings and silence tracking is
    // reset before listening starts again.
    const bool running = m_speechManager->isAudioEngineRunning();
    Log::write(QStringLiteral("🎤 Попытка возобновить распознавание, speechManager.isRecording: ") + boolText(running));
    if (running) {
        Log::write(QStringLiteral("⚠️ Менеджер речи уже записывает, останавливаем перед перезапуском"));
        m_speechManager->stopRecording();
    }
    const Language language = loadLanguage();
    updateRecognitionLanguageIfNeeded(language);
    m_speechManager->resetSilenceTracking();
    startListening(language);
    Log::write(QStringLiteral("🎤 Распознавание речи возобновлено"));
}

void ControlsViewModel::startListening(Language language)
{
    // Preparing stays on until updateRecordingState, queued to run after the recogniser's own
    // updates, reads the result.
    setIsPreparingRecording(true);
    m_speechManager->startRecording(language);
    // The outcome shows once the recogniser's own queued updates are in.
    const quint64 session = m_voiceSession;
    QMetaObject::invokeMethod(
        this,
        [this, session] {
            if (session == m_voiceSession)
                updateRecordingState();
        },
        Qt::QueuedConnection);
}

void ControlsViewModel::updateRecordingState()
{
    const std::optional<QString> localeError = m_speechManager->localeError();
    // Example: a session 5 start sees the engine still starting, so it stores 5 in
    // m_microphoneAwaited and returns with preparing on. The constructor's
    // audioEngineStartingChanged handler calls this again once starting ends, provided the session
    // is still 5.
    if (!localeError && m_speechManager->isAudioEngineStarting()) {
        // The sound server has yet to open the microphone: preparing until
        // it has, or has failed to.
        Log::write(QStringLiteral("🎤 Микрофон открывается, ждём звуковой сервер"));
        m_microphoneAwaited = m_voiceSession;
        return;
    }
    m_microphoneAwaited = 0;
    // Any locale error counts as not running, even if the engine runs.
    const bool running = !localeError && m_speechManager->isAudioEngineRunning();
    setIsPreparingRecording(false);
    // Listening that cannot resume after a reply ends the loop, and its
    // topic with it.
    if (!running && m_isRecording)
        stopVoiceMode();
    // Set after the possible stopVoiceMode above, whose resetVoiceState clears the locale error.
    if (localeError) {
        setLocaleError(localeError);
        setIsRecording(false);
        Log::write(QStringLiteral("❌ Ошибка настройки языка распознавания: ") + *localeError);
        return;
    }
    // Recording now mirrors whether the engine runs, and text left from the previous turn is
    // cleared.
    setIsRecording(running);
    setRecognizedText(QString());
    // No microphone (none on this machine, or one that would not open):
    // said in the view rather than falling silent.
    const QString audioError = running ? QString() : m_speechManager->audioError();
    // Set only when not running, and after the possible stop, which would otherwise clear it.
    if (!audioError.isEmpty()) {
        setVoiceError(audioError);
        Log::write(QStringLiteral("❌ Микрофон недоступен: ") + audioError);
    }
}

// A silence report counts only while recording and neither waiting for a reply nor speaking.
bool ControlsViewModel::takesSilenceReport() const
{
    if (m_isRecording && !m_isWaitingForAIResponse && !m_isSpeaking)
        return true;
    // Voice mode was stopped (or the recogniser was stopped for a reply)
    // after the recogniser had reported.
    Log::write(QStringLiteral("⚠️ Распознавание уже не слушает, сообщение о молчании пропущено"));
    return false;
}

void ControlsViewModel::handleSilenceWithText(const QString &text)
{
    // Drops blank text, text arriving while a reply is awaited, and a report identical to
    // m_lastSentText; listenAgain and resetVoiceState clear that memory.
    if (text.trimmed().isEmpty() || m_isWaitingForAIResponse || text == m_lastSentText)
        return;
    if (!takesSilenceReport())
        return;
    setRecognizedText(QString());
    m_lastSentText = text;
    sendVoiceMessage(text);
}

void ControlsViewModel::handleSilenceTimeout()
{
    if (takesSilenceReport())
        stopVoiceMode();
}

// Stops the recogniser but leaves isRecording true; that flag is what lets listenAgain resume
// listening after the reply is spoken.
void ControlsViewModel::sendVoiceMessage(const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    const std::optional<QString> avatarId = activeAvatarId();
    Log::write(QStringLiteral("📤 Отправка голосового сообщения: ") + text);
    const Language language = loadLanguage();
    updateRecognitionLanguageIfNeeded(language);

    setIsWaitingForAIResponse(true);
    setIsPreparingRecording(false);
    m_speechManager->stopRecording();
    Log::write(QStringLiteral("⏸️ Распознавание остановлено для ожидания ответа AI"));

    // Any earlier reply and its speech stop first, and then the synthesiser's stopped flag is
    // cleared so it takes the new reply's text.
    cancelReplyTask();
    m_speechSynthesizer->stop();
    m_speechSynthesizer->setStopped(false);
    Log::write(QStringLiteral("🔊 Флаг остановки сброшен, готов к новому произношению"));
    startReplyTask([this, text, avatarId, language](CancellationToken token) {
        return runVoiceReply(text, avatarId, language, token);
    });
}

QCoro::Task<> ControlsViewModel::runVoiceReply(QString text, std::optional<QString> avatarId, Language language,
                                               CancellationToken token)
{
    const QPointer<ControlsViewModel> self(this);
    QString finalText;
    // The voice dialogue keeps its own topic, m_voiceTopicId, which the handler adopts from every
    // chunk, including echoes of the user's message. finalText is a coroutine local captured by
    // reference, and after the await it holds the last model chunk's content.
    const ReplyEnd end = co_await streamReply(
        text, m_voiceTopicId, ChatMode::voice, avatarId, token,
        [this, &finalText, language, token](const ChatReplyChunk &chunk) {
            adoptVoiceTopic(chunk.topicId);
            if (chunk.message.role == ChatMessage::ChatRole::user)
                return;
            finalText = chunk.message.content;
            Log::write(QStringLiteral("🤖 AI ответ (голосовой режим): ") + finalText);
            applyVoiceChunk(finalText, language, token);
        });
    // A cancellation is only logged here; finishVoiceResponse below then returns early on the
    // cancelled token.
    if (end.cancelled)
        Log::write(QStringLiteral("⚠️ Стриминг AI ответа был отменён"));
    if (!self)
        co_return;
    // A server failure ends the whole voice mode and shows the message as the voice error.
    if (end.failure) {
        const QString message = QStringLiteral("Ошибка связи с сервером: ") + *end.failure;
        self->failVoiceMode(QStringLiteral("❌ ") + message, message);
        co_return;
    }
    Log::write(QStringLiteral("🤖 Финальный AI ответ (голосовой режим): ") + finalText);
    // Only the task still current clears the slot; a replaced task must leave its successor's
    // token in place.
    if (!token.isCancelled())
        self->m_currentStreamTask.reset();
    self->finishVoiceResponse(finalText, language, token);
}

void ControlsViewModel::adoptVoiceTopic(const std::optional<QString> &topicId)
{
    // Chunks without a topic, or with the current one, change nothing.
    if (!topicId || m_voiceTopicId == topicId)
        return;
    m_voiceTopicId = topicId;
    Log::write(QStringLiteral("🎤 Получен topicId для голосового диалога: ") + *topicId);
}

void ControlsViewModel::applyVoiceChunk(const QString &content, Language language, const CancellationToken &token)
{
    if (token.isCancelled()) {
        Log::write(QStringLiteral("⚠️ Задача отменена, пропускаем обновление синтезатора"));
        return;
    }
    // The first chunk that gets here ends waiting and switches the animator to speech mode.
    if (m_isWaitingForAIResponse) {
        setIsWaitingForAIResponse(false);
        if (m_dialogAnimationController)
            m_dialogAnimationController->startSpeechMode();
    }
    // Streaming chunks pass false as the third argument; finishVoiceResponse passes true with the
    // final text.
    m_speechSynthesizer->updateText(content, language, false);
    // isSpeaking follows the synthesiser, counting speech still pending as speaking; through
    // setIsSpeaking this also drives the animator and lip sync.
    setIsSpeaking(m_speechSynthesizer->isSpeakingOrPending());
}

void ControlsViewModel::finishVoiceResponse(const QString &finalText, Language language,
                                            const CancellationToken &token)
{
    if (token.isCancelled()) {
        Log::write(QStringLiteral("⚠️ Задача отменена, пропускаем финальный текст"));
        return;
    }
    setIsWaitingForAIResponse(false);
    if (finalText.trimmed().isEmpty()) {
        // Nothing to say, so no end of speech will come to resume listening.
        Log::write(QStringLiteral("⚠️ Ответ AI без текста, возобновляем распознавание"));
        listenAgain();
        return;
    }
    // The full final text goes to the synthesiser; speech finishing later reaches
    // handleSpeechFinished, which resumes listening.
    m_speechSynthesizer->updateText(finalText, language, true);
    setIsSpeaking(m_speechSynthesizer->isSpeakingOrPending());
    Log::write(QStringLiteral("✅ Финальный текст отправлен синтезатору, ожидаем завершения произношения"));
}

void ControlsViewModel::handleSpeechFinished()
{
    Log::write(QStringLiteral("🔄 onSpeechFinished вызван, isRecording: ") + boolText(m_isRecording)
               + QStringLiteral(", isSpeaking: ") + boolText(m_speechSynthesizer->isSynthesizerSpeaking()));
    listenAgain();
}

// Ends the spoken turn, then resumes only while voice mode is on. It waits resumeListeningDelay;
// if the synthesiser still speaks, it waits resumeListeningRetryDelay once more and then fails
// voice mode.
void ControlsViewModel::listenAgain()
{
    if (m_dialogAnimationController)
        m_dialogAnimationController->stopAllAnimations();
    setIsSpeaking(false);
    if (!m_isRecording) {
        Log::write(QStringLiteral("⚠️ Пропускаем возобновление распознавания: не в режиме записи"));
        setIsPreparingRecording(false);
        return;
    }
    setIsPreparingRecording(true);
    setIsWaitingForAIResponse(false);
    m_lastSentText.clear();
    // One timer serves both waits, so startRecording and stopVoiceMode cancel a pending resume
    // with a single invalidate().
    m_resumeListening.start(resumeListeningDelay, false, this, [this] {
        if (!m_isRecording) {
            Log::write(QStringLiteral("⚠️ Отмена возобновления: режим записи был отключён"));
            setIsPreparingRecording(false);
            return;
        }
        if (m_speechSynthesizer->isSynthesizerSpeaking()) {
            Log::write(QStringLiteral("⚠️ Отмена возобновления: синтезатор всё ещё говорит"));
            m_resumeListening.start(resumeListeningRetryDelay, false, this, [this] {
                if (!m_isRecording)
                    return;
                if (m_speechSynthesizer->isSynthesizerSpeaking()) {
                    // There is no further try: the loop ends rather than
                    // wait with the microphone off.
                    failVoiceMode(QStringLiteral("❌ Распознавание не возобновлено: синтезатор всё ещё говорит"),
                                  QStringLiteral("Listening could not resume while the avatar was still speaking."));
                    return;
                }
                Log::write(QStringLiteral("✅ Возобновляем распознавание речи (повторная попытка)"));
                resumeRecognition();
            });
            return;
        }
        Log::write(QStringLiteral("✅ Возобновляем распознавание речи"));
        resumeRecognition();
    });
}

// Interrupts the avatar mid-reply: the reply and speech stop and the voice state is cleared. When
// voice mode was on, listening resumes after resumeListeningDelay, unless voice mode has ended by
// then.
void ControlsViewModel::stopSpeakingAndListen()
{
    if (!m_isSpeaking)
        return;
    Log::write(QStringLiteral("⏸️ Остановка воспроизведения и переход в режим прослушивания"));
    const bool wasRecording = m_isRecording;
    cancelReplyTask();
    m_speechSynthesizer->stop();
    resetVoiceState();
    // Preparing shows only when listening will resume.
    setIsPreparingRecording(wasRecording);
    if (!wasRecording) {
        Log::write(QStringLiteral("⚠️ Не в режиме записи, не возобновляем распознавание"));
        return;
    }
    m_resumeListening.start(resumeListeningDelay, false, this, [this] {
        if (!m_isRecording) {
            setIsPreparingRecording(false);
            return;
        }
        Log::write(QStringLiteral("✅ Возобновляем распознавание речи после остановки воспроизведения"));
        resumeRecognition();
    });
}

void ControlsViewModel::stopVoiceMode()
{
    // The session is raised first, so every authorisation answer and queued state check still
    // pending is stale before anything is torn down.
    ++m_voiceSession;
    m_resumeListening.invalidate();
    m_speechManager->stopRecording();
    m_speechSynthesizer->stop();
    cancelReplyTask();
    m_chatService->disconnect();
    setIsRecording(false);
    setIsPreparingRecording(false);
    resetVoiceState();
    // Only the voice topic is forgotten; the text dialogue keeps its topic.
    m_voiceTopicId.reset();
    Log::write(QStringLiteral("🛑 Полная остановка голосового режима и освобождение ресурсов, voiceTopicId сброшен, "
                              "WebSocket соединение разорвано"));
}

void ControlsViewModel::handleRecognitionFailed(const QString &reason)
{
    // The recogniser stopped by itself: nothing else would take the panel
    // out of listening.
    if (!m_isRecording && !m_isPreparingRecording)
        return;
    failVoiceMode(QStringLiteral("❌ Распознавание речи прервано: ") + reason,
                  QStringLiteral("Voice input stopped: ") + reason);
}

void ControlsViewModel::failVoiceMode(const QString &logLine, const QString &message)
{
    Log::write(logLine);
    stopVoiceMode();
    // After the stop's reset, which would erase it.
    setVoiceError(message);
}

void ControlsViewModel::resetVoiceState()
{
    setRecognizedText(QString());
    setLocaleError(std::nullopt);
    setVoiceError(std::nullopt);
    setVoiceErrorSettingsURL(QUrl());
    setIsWaitingForAIResponse(false);
    setIsWaitingForResponse(false);
    m_lastSentText.clear();
    setCurrentStreamingMessage(QString());
    setIsSpeaking(false);
    if (m_dialogAnimationController)
        m_dialogAnimationController->stopAllAnimations();
}

void ControlsViewModel::openVoiceErrorSettings()
{
    // Whichever page the error names (the microphone's by default), the
    // application's settings window is where it is dealt with here; it
    // opens once the click has been handled.
    if (m_dependencies.openSettings)
        QMetaObject::invokeMethod(this, m_dependencies.openSettings, Qt::QueuedConnection);
}

void ControlsViewModel::setIsHovered(bool hovered)
{
    if (assign(m_isHovered, hovered))
        Q_EMIT isHoveredChanged();
}

void ControlsViewModel::setInputText(const QString &text)
{
    if (assign(m_inputText, text))
        Q_EMIT inputTextChanged();
}

void ControlsViewModel::setIsForceVisible(bool visible)
{
    if (assign(m_isForceVisible, visible))
        Q_EMIT isForceVisibleChanged();
}

void ControlsViewModel::setIsWaitingForResponse(bool waiting)
{
    if (assign(m_isWaitingForResponse, waiting))
        Q_EMIT isWaitingForResponseChanged();
}

void ControlsViewModel::setCurrentStreamingMessage(const QString &text)
{
    if (assign(m_currentStreamingMessage, text))
        Q_EMIT currentStreamingMessageChanged();
}

void ControlsViewModel::setIsInputFocused(bool focused)
{
    if (assign(m_isInputFocused, focused))
        Q_EMIT isInputFocusedChanged();
}

void ControlsViewModel::setIsLoadingPreviousMessages(bool loading)
{
    if (assign(m_isLoadingPreviousMessages, loading))
        Q_EMIT isLoadingPreviousMessagesChanged();
}

void ControlsViewModel::setCanLoadMoreMessages(bool canLoad)
{
    if (assign(m_canLoadMoreMessages, canLoad))
        Q_EMIT canLoadMoreMessagesChanged();
}

void ControlsViewModel::setCurrentPage(int page)
{
    if (assign(m_currentPage, page))
        Q_EMIT currentPageChanged();
}

void ControlsViewModel::setTotalPages(int pages)
{
    if (assign(m_totalPages, pages))
        Q_EMIT totalPagesChanged();
}

void ControlsViewModel::setIsRecording(bool recording)
{
    if (assign(m_isRecording, recording))
        Q_EMIT isRecordingChanged();
}

void ControlsViewModel::setIsPreparingRecording(bool preparing)
{
    if (assign(m_isPreparingRecording, preparing))
        Q_EMIT isPreparingRecordingChanged();
}

void ControlsViewModel::setRecognizedText(const QString &text)
{
    if (assign(m_recognizedText, text))
        Q_EMIT recognizedTextChanged();
}

void ControlsViewModel::setAudioLevel(float level)
{
    if (assign(m_audioLevel, level))
        Q_EMIT audioLevelChanged();
}

void ControlsViewModel::setLocaleError(const std::optional<QString> &error)
{
    if (assign(m_localeError, error))
        Q_EMIT localeErrorChanged();
}

void ControlsViewModel::setVoiceError(const std::optional<QString> &error)
{
    if (assign(m_voiceError, error))
        Q_EMIT voiceErrorChanged();
}

void ControlsViewModel::setVoiceErrorSettingsURL(const QUrl &url)
{
    if (assign(m_voiceErrorSettingsURL, url))
        Q_EMIT voiceErrorSettingsURLChanged();
}

void ControlsViewModel::setIsWaitingForAIResponse(bool waiting)
{
    if (assign(m_isWaitingForAIResponse, waiting))
        Q_EMIT isWaitingForAIResponseChanged();
}

// Unlike the other setters, a real change also drives the dialogue animator and lip sync, after
// the signal is emitted.
void ControlsViewModel::setIsSpeaking(bool speaking)
{
    if (!assign(m_isSpeaking, speaking))
        return;
    Q_EMIT isSpeakingChanged();
    handleSpeakingChanged(speaking);
}

void ControlsViewModel::setIsFavoritesListVisible(bool visible)
{
    if (assign(m_isFavoritesListVisible, visible))
        Q_EMIT isFavoritesListVisibleChanged();
}

void ControlsViewModel::setIsPlayingManualAnimation(bool playing)
{
    if (assign(m_isPlayingManualAnimation, playing))
        Q_EMIT isPlayingManualAnimationChanged();
}

void ControlsViewModel::setIsFacialExpressionApplied(bool applied)
{
    if (assign(m_isFacialExpressionApplied, applied))
        Q_EMIT isFacialExpressionAppliedChanged();
}

// Compared by value() here, while the callers compare raw values; the signal is emitted only on a
// change.
void ControlsViewModel::setRecognitionLanguage(Language language)
{
    if (language.value() == m_recognitionLanguage.value())
        return;
    m_recognitionLanguage = language;
    Q_EMIT recognitionLanguageChanged();
}
