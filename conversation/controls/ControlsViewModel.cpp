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
#include "platform/Tasks.h"
#include "stage/AnimationStateHelper.h"
#include "stage/AudioLipSync.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/DialogAnimator.h"
#include "stage/FacialAnimationManager.h"

#include <QSettings>
#include <QTimer>

namespace {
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
    SpeechInput *input = m_speechManager.get();
    connect(input, &SpeechInput::recognizedTextChanged, this, [this, input] { setRecognizedText(input->recognizedText()); });
    connect(input, &SpeechInput::audioLevelChanged, this, [this, input] { setAudioLevel(input->audioLevel()); });
    connect(input, &SpeechInput::localeErrorChanged, this, [this, input] { setLocaleError(input->localeError()); });

    EventBus::shared().observe(BusEvents::LanguageChanged, this, [this](const BusEvent &event) {
        const QVariant language = event.userInfo.value(QStringLiteral("language"));
        if (language.metaType() == QMetaType::fromType<Language>())
            handleLanguageChanged(language.value<Language>());
    });
    m_recognitionLanguage = loadLanguage();
}

ControlsViewModel::~ControlsViewModel()
{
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
    m_dialogAnimationController =
        m_dependencies.makeDialogAnimator(face, m_coordinator ? m_coordinator->animationStateHelper() : nullptr);
    m_dialogFace = face;
}

void ControlsViewModel::configureLipSync(FacialAnimationManager *face)
{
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
    const QString text = m_inputText.trimmed();
    if (text.isEmpty())
        return;
    const std::optional<QString> avatarId = activeAvatarId();
    setInputText(QString());
    addUserMessage(text);
    startReplyTask([this, text, avatarId](CancellationToken token) { return runTextReply(text, avatarId, token); });
}

void ControlsViewModel::addUserMessage(const QString &text)
{
    ChatMessage message;
    message.role = ChatMessage::ChatRole::user;
    message.content = text;
    message.timestamp = QDateTime::currentDateTimeUtc();
    m_messages->append(message);
    setIsWaitingForResponse(true);
    setCurrentStreamingMessage(QString());
    m_currentModelMessageId.reset();
}

void ControlsViewModel::startReplyTask(const std::function<QCoro::Task<>(CancellationToken)> &run)
{
    cancelReplyTask();
    const CancellationToken token;
    m_currentStreamTask = token;
    spawn(run(token), QStringLiteral("ControlsViewModel"));
}

void ControlsViewModel::cancelReplyTask()
{
    if (m_currentStreamTask)
        m_currentStreamTask->cancel();
    m_currentStreamTask.reset();
}

QCoro::Task<> ControlsViewModel::runTextReply(QString text, std::optional<QString> avatarId, CancellationToken token)
{
    const QPointer<ControlsViewModel> self(this);
    ChatService &chat = *m_chatService;
    const std::optional<QString> topicId = m_currentTopicId;
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        ChatReplyStream stream = co_await chat.sendMessage(text, topicId, ChatMode::chat, std::nullopt, avatarId, token);
        for (;;) {
            const std::optional<ChatReplyChunk> chunk = co_await stream.next(token);
            if (!chunk || !self)
                break;
            self->applyTextChunk(*chunk);
        }
    } catch (const CancellationError &) {
        cancelled = true;
    } catch (const AppError &error) {
        failure = error.description();
    }
    // A cancelled task, or one a newer send replaced, leaves the state to
    // the reply that runs now.
    if (cancelled || !self || token.isCancelled())
        co_return;
    self->m_currentStreamTask.reset();
    self->finishTextResponse();
    if (failure) {
        Log::write(QStringLiteral("❌ Ошибка текстового диалога: ") + *failure);
        self->showReplyFailure(*failure);
    }
}

void ControlsViewModel::applyTextChunk(const ChatReplyChunk &chunk)
{
    if (chunk.topicId && m_currentTopicId != chunk.topicId) {
        m_currentTopicId = chunk.topicId;
        m_isInitialLoadComplete = false;
        ++m_pagingGeneration;
        setCurrentPage(0);
        setCanLoadMoreMessages(true);
        Log::write(QStringLiteral("📝 Получен topicId для текстового диалога: ") + *chunk.topicId);
    }
    const ChatMessage &received = chunk.message;
    if (received.role == ChatMessage::ChatRole::user)
        return;
    if (m_isWaitingForResponse) {
        setIsWaitingForResponse(false);
        if (m_dialogAnimationController)
            m_dialogAnimationController->startTextMode(received.emotionHint);
    }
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

void ControlsViewModel::finishTextResponse()
{
    setIsWaitingForResponse(false);
    setCurrentStreamingMessage(QString());
    m_currentModelMessageId.reset();
    if (m_dialogAnimationController)
        m_dialogAnimationController->stopAllAnimations();
}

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
    if (m_isLoadingPreviousMessages)
        co_return 0; // the running load reports
    const QPointer<ControlsViewModel> self(this);
    if (m_isInitialLoadComplete && !m_canLoadMoreMessages) {
        Q_EMIT previousMessagesLoaded(0);
        co_return 0;
    }
    const std::optional<QString> accessToken = co_await TokenStore::accessToken();
    if (!self || m_isLoadingPreviousMessages)
        co_return 0;
    if (!accessToken) {
        Log::write(QStringLiteral("❌ Cannot load messages: not authenticated"));
        Q_EMIT previousMessagesLoaded(0);
        co_return 0;
    }
    setIsLoadingPreviousMessages(true);
    const qint64 page = m_isInitialLoadComplete ? m_currentPage + 2 : 1;
    const quint64 generation = m_pagingGeneration;
    ChatService &chat = *m_chatService;
    std::optional<MessagesPaginatedResponse> reply;
    QString failure;
    try {
        reply = co_await chat.fetchMessages(page, previousMessagesPageSize, std::nullopt, m_currentTopicId);
    } catch (const AppError &error) {
        failure = error.description();
    }
    if (!self)
        co_return 0;
    int added = 0;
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
    Q_EMIT previousMessagesLoaded(added);
    co_return added;
}

void ControlsViewModel::startLoadingPreviousMessages()
{
    spawn([](QPointer<ControlsViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->loadPreviousMessages();
    }(this),
          QStringLiteral("ControlsViewModel"));
}

int ControlsViewModel::prependPreviousMessages(const MessagesPaginatedResponse &reply)
{
    QList<ChatMessage> older;
    for (auto stored = reply.messages.crbegin(); stored != reply.messages.crend(); ++stored) {
        if (std::optional<ChatMessage> message = ChatService::convertToChatMessage(*stored))
            older.append(std::move(*message));
    }
    m_messages->prepend(older);
    setCurrentPage(int(reply.page - 1));
    setTotalPages(int(reply.total_pages));
    setCanLoadMoreMessages(reply.page < reply.total_pages);
    m_isInitialLoadComplete = true;
    setIsLoadingPreviousMessages(false);
    return int(older.size());
}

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
    m_chatService->disconnect();
    Log::write(QStringLiteral("🗑️ Текстовый диалог закрыт, topicId сброшен, WebSocket соединение разорвано"));
}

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

void ControlsViewModel::updateRecognitionLanguageIfNeeded(Language language)
{
    if (language.rawValue() == m_recognitionLanguage.rawValue())
        return;
    QTimer::singleShot(0, this, [this, language] { setRecognitionLanguage(language); });
}

void ControlsViewModel::handleLanguageChanged(Language language)
{
    if (language.rawValue() == m_recognitionLanguage.rawValue())
        return;
    setRecognitionLanguage(language);
    Log::write(QStringLiteral("🌐 Voice Language updated: ") + language.displayName());
}

void ControlsViewModel::handleSpeakingChanged(bool speaking)
{
    if (m_dialogAnimationController)
        m_dialogAnimationController->setSpeaking(speaking);
    if (!speaking && m_lipSyncController)
        m_lipSyncController->reset();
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

void ControlsViewModel::setRecognitionLanguage(Language language)
{
    if (language.value() == m_recognitionLanguage.value())
        return;
    m_recognitionLanguage = language;
    Q_EMIT recognitionLanguageChanged();
}
