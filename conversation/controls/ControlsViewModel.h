#pragma once

#include "ChatMessageListModel.h"
#include "ControlsDependencies.h"

#include "conversation/chat/ChatMode.h"
#include "conversation/chat/ChatReplyChunk.h"
#include "conversation/speech/SpeechAuthorizationResult.h"
#include "core/Language.h"
#include "platform/CancellationToken.h"
#include "platform/MediaTimer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AudioLipSync;
class AvatarOverlayCoordinator;
class ChatService;
class DialogAnimator;
class FacialAnimationManager;
struct MessagesPaginatedResponse;
class SpeechInput;
class SpeechOutput;

// The state and dialogue logic behind the controls panel under the desktop
// avatar. The panel binds to its properties and calls its operations; the
// controls window sets the hover and animation flags and the stage. It owns
// the chat service shared by the text and the voice dialogue, the speech
// input and output, and, once the stage is known, the dialogue animations
// and the lip sync.
//
// The text dialogue: a send appends the user's message and starts the one
// reply task (cancelling any running one, text or voice); each chunk of the
// reply replaces the growing model message in place, the first one starts
// the dialogue animations with the reply's emotion hint, the end stops
// them. A failed reply keeps what arrived and adds an error message. Older
// messages of other topics are paged in ten at a time in front of the list.
// A topic deleted in the chat history ("TopicDeleted"), or one the backend
// answers it does not have, is dropped: the next send starts a new one.
//
// The voice dialogue is a hands-free loop: the microphone button asks for
// the microphone and listens; silence after speech sends what was said in
// voice mode on `voiceTopicId` (nothing joins `messages`); the reply is
// spoken piece by piece as it streams, with speech gestures and the mouth
// following the sound; 0.12 s after the last piece the avatar listens
// again. Silence without speech, a failed reply, a recogniser that fails
// or the stop button end the loop and disconnect. A microphone that the
// sound server's lost connection keeps shut is opened once Qt has connected
// again, if it does (the restart advice only comes after that). It shares
// the reply task slot with the text dialogue. Reports that come late (a
// permission answer, a silence report, a delayed restart after the loop was
// stopped or restarted) are dropped.
//
// Main thread only. Its tasks hold it weakly; destroying it cancels the
// running reply.
class ControlsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the controls window")
    Q_PROPERTY(bool isHovered READ isHovered WRITE setIsHovered NOTIFY isHoveredChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(bool isForceVisible READ isForceVisible WRITE setIsForceVisible NOTIFY isForceVisibleChanged)
    Q_PROPERTY(ChatMessageListModel *messages READ messageList CONSTANT)
    Q_PROPERTY(bool isWaitingForResponse READ isWaitingForResponse NOTIFY isWaitingForResponseChanged)
    Q_PROPERTY(QString currentStreamingMessage READ currentStreamingMessage NOTIFY currentStreamingMessageChanged)
    Q_PROPERTY(bool isInputFocused READ isInputFocused WRITE setIsInputFocused NOTIFY isInputFocusedChanged)
    Q_PROPERTY(bool isLoadingPreviousMessages READ isLoadingPreviousMessages NOTIFY isLoadingPreviousMessagesChanged)
    Q_PROPERTY(bool canLoadMoreMessages READ canLoadMoreMessages NOTIFY canLoadMoreMessagesChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY totalPagesChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isPreparingRecording READ isPreparingRecording NOTIFY isPreparingRecordingChanged)
    Q_PROPERTY(QString recognizedText READ recognizedText NOTIFY recognizedTextChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    // The empty text while there is none.
    Q_PROPERTY(QString localeError READ localeErrorText NOTIFY localeErrorChanged)
    Q_PROPERTY(QString voiceError READ voiceErrorText NOTIFY voiceErrorChanged)
    Q_PROPERTY(QUrl voiceErrorSettingsURL READ voiceErrorSettingsURL NOTIFY voiceErrorSettingsURLChanged)
    Q_PROPERTY(bool isWaitingForAIResponse READ isWaitingForAIResponse NOTIFY isWaitingForAIResponseChanged)
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    Q_PROPERTY(bool isFavoritesListVisible READ isFavoritesListVisible WRITE setIsFavoritesListVisible NOTIFY
                   isFavoritesListVisibleChanged)
    Q_PROPERTY(bool isPlayingManualAnimation READ isPlayingManualAnimation WRITE setIsPlayingManualAnimation NOTIFY
                   isPlayingManualAnimationChanged)
    Q_PROPERTY(bool isFacialExpressionApplied READ isFacialExpressionApplied WRITE setIsFacialExpressionApplied NOTIFY
                   isFacialExpressionAppliedChanged)
    Q_PROPERTY(Language recognitionLanguage READ recognitionLanguage NOTIFY recognitionLanguageChanged)

public:
    static constexpr int previousMessagesPageSize = 10;
    static constexpr float lipSyncInputGain = 0.3f;
    // From the end of speech to listening again, and the one retry.
    static constexpr double resumeListeningDelay = 0.12;
    static constexpr double resumeListeningRetryDelay = 0.15;

    explicit ControlsViewModel(ControlsDependencies dependencies = ControlsDependencies::standard(),
                               QObject *parent = nullptr);
    ~ControlsViewModel() override;

    // The stage, held weakly; then setupDialogAnimationController().
    AvatarOverlayCoordinator *coordinator() const;
    void setCoordinator(AvatarOverlayCoordinator *coordinator);
    // Makes the dialogue animator over the coordinator's face and body
    // player, and the lip sync when there is a face. Nothing without a
    // coordinator.
    void setupDialogAnimationController();
    // (Re)makes the lip sync for the face and feeds it the spoken audio; a
    // newer face also gets a new dialogue animator.
    void configureLipSync(FacialAnimationManager *face);

    // The typed text: trimmed, sent with the active avatar's id, answered in
    // place. Blank text does nothing.
    Q_INVOKABLE void sendMessage();
    // The next older page (10 messages of other topics than the current
    // one) in front of the list; the number of messages it added.
    QCoro::Task<int> loadPreviousMessages();
    // loadPreviousMessages() for the views, which do not wait for it.
    Q_INVOKABLE void startLoadingPreviousMessages();
    // Forgets the text dialogue (messages, topic, paging) and disconnects.
    Q_INVOKABLE void closeTextDialog();
    // Stops the body animation or facial expression the user started.
    Q_INVOKABLE void stopCurrentAnimation();
    // The panel's error banners: "OK" clears what they show.
    Q_INVOKABLE void dismissLocaleError();
    Q_INVOKABLE void dismissVoiceError();

    // The stored voice language of the user; a legacy code ("ru") is
    // converted and stored as the language's raw value.
    Language loadLanguage();
    // Sets recognitionLanguage on the next turn of the event loop when it
    // differs.
    void updateRecognitionLanguageIfNeeded(Language language);
    // The language of a voice-language code of earlier versions.
    static std::optional<Language> legacyLanguage(QStringView code);

    // The microphone button: asks for the microphone and starts listening.
    // Refused while the avatar speaks.
    Q_INVOKABLE void startRecording();
    // While a reply is spoken: cuts it off and listens again.
    Q_INVOKABLE void stopSpeakingAndListen();
    // Ends voice mode: listening, speech and the reply stop, the chat
    // disconnects and the next voice mode starts a new topic.
    Q_INVOKABLE void stopVoiceMode();
    // The voice error banner's "Open Settings": the application's settings
    // window, whichever page voiceErrorSettingsURL names (this desktop has
    // no per-application privacy pages).
    Q_INVOKABLE void openVoiceErrorSettings();

    // The settings pages that fix a refused permission.
    static QUrl microphoneSettingsURL();
    static QUrl speechRecognitionSettingsURL();
    // What the user reads for a refused permission, and where to fix it.
    static QString authorizationErrorMessage(SpeechAuthorizationError error);
    static QUrl authorizationErrorSettingsURL(SpeechAuthorizationError error);

    // The last recognised text that was sent; a silence report with the
    // very same text is not sent again until the avatar has answered.
    const QString &lastSentText() const { return m_lastSentText; }

    void addUserMessage(const QString &text);
    // One step of the text reply: topic, first-chunk animations, the growing
    // message. Public for the benchmark.
    void applyTextChunk(const ChatReplyChunk &chunk);

    ChatService &chatService() const { return *m_chatService; }
    SpeechInput &speechManager() const { return *m_speechManager; }
    SpeechOutput &speechSynthesizer() const { return *m_speechSynthesizer; }
    DialogAnimator *dialogAnimationController() const { return m_dialogAnimationController.get(); }
    AudioLipSync *lipSyncController() const { return m_lipSyncController.get(); }
    const std::optional<QString> &currentTopicId() const { return m_currentTopicId; }
    const std::optional<QString> &voiceTopicId() const { return m_voiceTopicId; }
    const std::optional<QUuid> &currentModelMessageId() const { return m_currentModelMessageId; }
    bool isInitialLoadComplete() const { return m_isInitialLoadComplete; }
    bool hasReplyTask() const { return m_currentStreamTask.has_value(); }

    // Published state.
    bool isHovered() const { return m_isHovered; }
    void setIsHovered(bool hovered);
    const QString &inputText() const { return m_inputText; }
    void setInputText(const QString &text);
    bool isForceVisible() const { return m_isForceVisible; }
    void setIsForceVisible(bool visible);
    ChatMessageListModel *messageList() const { return m_messages.get(); }
    const QList<ChatMessage> &messages() const { return m_messages->messages(); }
    bool isWaitingForResponse() const { return m_isWaitingForResponse; }
    const QString &currentStreamingMessage() const { return m_currentStreamingMessage; }
    bool isInputFocused() const { return m_isInputFocused; }
    void setIsInputFocused(bool focused);
    bool isLoadingPreviousMessages() const { return m_isLoadingPreviousMessages; }
    bool canLoadMoreMessages() const { return m_canLoadMoreMessages; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    bool isRecording() const { return m_isRecording; }
    bool isPreparingRecording() const { return m_isPreparingRecording; }
    const QString &recognizedText() const { return m_recognizedText; }
    float audioLevel() const { return m_audioLevel; }
    const std::optional<QString> &localeError() const { return m_localeError; }
    QString localeErrorText() const { return m_localeError.value_or(QString()); }
    const std::optional<QString> &voiceError() const { return m_voiceError; }
    QString voiceErrorText() const { return m_voiceError.value_or(QString()); }
    const QUrl &voiceErrorSettingsURL() const { return m_voiceErrorSettingsURL; }
    bool isWaitingForAIResponse() const { return m_isWaitingForAIResponse; }
    bool isSpeaking() const { return m_isSpeaking; }
    bool isFavoritesListVisible() const { return m_isFavoritesListVisible; }
    void setIsFavoritesListVisible(bool visible);
    bool isPlayingManualAnimation() const { return m_isPlayingManualAnimation; }
    void setIsPlayingManualAnimation(bool playing);
    bool isFacialExpressionApplied() const { return m_isFacialExpressionApplied; }
    void setIsFacialExpressionApplied(bool applied);
    Language recognitionLanguage() const { return m_recognitionLanguage; }

Q_SIGNALS:
    void isHoveredChanged();
    void inputTextChanged();
    void isForceVisibleChanged();
    void isWaitingForResponseChanged();
    void currentStreamingMessageChanged();
    void isInputFocusedChanged();
    void isLoadingPreviousMessagesChanged();
    void canLoadMoreMessagesChanged();
    void currentPageChanged();
    void totalPagesChanged();
    void isRecordingChanged();
    void isPreparingRecordingChanged();
    void recognizedTextChanged();
    void audioLevelChanged();
    void localeErrorChanged();
    void voiceErrorChanged();
    void voiceErrorSettingsURLChanged();
    void isWaitingForAIResponseChanged();
    void isSpeakingChanged();
    void isFavoritesListVisibleChanged();
    void isPlayingManualAnimationChanged();
    void isFacialExpressionAppliedChanged();
    void recognitionLanguageChanged();
    // Every load of older messages that was not refused because another one
    // runs ends with this, also when it added nothing (a failure, no access
    // token, no further page): the message list then drops its marks of the
    // pending load, so the next new message is not taken for the older page.
    void previousMessagesLoaded(int count);

private:
    // The one running reply, text or voice: cancels the one before.
    void startReplyTask(const std::function<QCoro::Task<>(CancellationToken)> &run);
    void cancelReplyTask();
    // How a reply stream ended: at its end, cancelled, or failed.
    struct ReplyEnd
    {
        bool cancelled = false;
        std::optional<QString> failure; // the error's description
    };
    // Sends the text and hands each chunk of the reply to `apply` while the
    // view model lives.
    QCoro::Task<ReplyEnd> streamReply(QString text, std::optional<QString> topicId, ChatMode mode,
                                      std::optional<QString> avatarId, CancellationToken token,
                                      std::function<void(const ChatReplyChunk &)> apply);
    QCoro::Task<> runTextReply(QString text, std::optional<QString> avatarId, CancellationToken token);
    void finishTextResponse();
    // The text and voice dialogues leave a topic that no longer exists.
    void forgetDeletedTopic(const QString &topicId);
    void showReplyFailure(const QString &text);
    int prependPreviousMessages(const MessagesPaginatedResponse &reply);
    std::optional<QString> activeAvatarId() const;
    void makeDialogAnimator(FacialAnimationManager *face);
    void handleLanguageChanged(Language language);
    void handleSpeakingChanged(bool speaking);

    // The voice dialogue's steps.
    // Asks for the permissions in the stored language; listening begins
    // with the answer.
    void askToListen();
    void handleAuthorizationResult(const SpeechAuthorizationResult &result, Language language, quint64 session);
    void setVoiceError(SpeechAuthorizationError error);
    void beginRecognition(Language language);
    void resumeRecognition();
    // Starts the recogniser; its outcome is published on the next turn, or
    // once the microphone has opened or failed to (preparing meanwhile).
    void startListening(Language language);
    void updateRecordingState();
    // Whether voice mode still listens, as a silence report needs; logs
    // when it does not.
    bool takesSilenceReport() const;
    void handleSilenceWithText(const QString &text);
    void handleSilenceTimeout();
    void sendVoiceMessage(const QString &text);
    QCoro::Task<> runVoiceReply(QString text, std::optional<QString> avatarId, Language language,
                                CancellationToken token);
    void adoptVoiceTopic(const std::optional<QString> &topicId);
    void applyVoiceChunk(const QString &content, Language language, const CancellationToken &token);
    void finishVoiceResponse(const QString &finalText, Language language, const CancellationToken &token);
    void handleSpeechFinished();
    // After a reply: the same words may be said again; listening resumes
    // 0.12 s later (once more 0.15 s after that while speech still plays,
    // and when it still plays then, voice mode ends with an error).
    void listenAgain();
    // The recogniser ended a recording on a failure: voice mode ends.
    void handleRecognitionFailed(const QString &reason);
    // Ends voice mode with a log line and the error banner's message.
    void failVoiceMode(const QString &logLine, const QString &message);
    void resetVoiceState();

    void setIsWaitingForResponse(bool waiting);
    void setCurrentStreamingMessage(const QString &text);
    void setIsLoadingPreviousMessages(bool loading);
    void setCanLoadMoreMessages(bool canLoad);
    void setCurrentPage(int page);
    void setTotalPages(int pages);
    void setIsRecording(bool recording);
    void setIsPreparingRecording(bool preparing);
    void setRecognizedText(const QString &text);
    void setAudioLevel(float level);
    void setLocaleError(const std::optional<QString> &error);
    void setVoiceError(const std::optional<QString> &error);
    void setVoiceErrorSettingsURL(const QUrl &url);
    void setIsWaitingForAIResponse(bool waiting);
    void setIsSpeaking(bool speaking);
    void setRecognitionLanguage(Language language);

    ControlsDependencies m_dependencies;

    bool m_isHovered = false;
    QString m_inputText;
    bool m_isForceVisible = false;
    std::unique_ptr<ChatMessageListModel> m_messages;
    bool m_isWaitingForResponse = false;
    QString m_currentStreamingMessage;
    bool m_isInputFocused = false;
    bool m_isLoadingPreviousMessages = false;
    bool m_canLoadMoreMessages = true;
    int m_currentPage = 0;
    int m_totalPages = 0;
    bool m_isRecording = false;
    bool m_isPreparingRecording = false;
    QString m_recognizedText;
    float m_audioLevel = 0.0f;
    std::optional<QString> m_localeError;
    std::optional<QString> m_voiceError;
    QUrl m_voiceErrorSettingsURL;
    bool m_isWaitingForAIResponse = false;
    bool m_isSpeaking = false;
    bool m_isFavoritesListVisible = false;
    bool m_isPlayingManualAnimation = false;
    bool m_isFacialExpressionApplied = false;
    Language m_recognitionLanguage = Language::DEFAULT;

    std::unique_ptr<ChatService> m_chatService;
    std::optional<CancellationToken> m_currentStreamTask;
    std::optional<QUuid> m_currentModelMessageId;
    bool m_isInitialLoadComplete = false;
    // Moves on with every restart of the paging (new topic, closed dialogue):
    // a page that arrives for an earlier one is dropped.
    quint64 m_pagingGeneration = 0;
    std::unique_ptr<SpeechInput> m_speechManager;
    std::unique_ptr<SpeechOutput> m_speechSynthesizer;
    const QString m_languageKey = QStringLiteral("avatarLanguage");
    std::optional<QString> m_currentTopicId;
    std::optional<QString> m_voiceTopicId;
    QString m_lastSentText;
    // Moves on with every start and stop of voice mode: a permission answer
    // or a scheduled step of an earlier one does nothing.
    quint64 m_voiceSession = 0;
    // The session whose listening waits for its microphone to open; 0 when
    // none does.
    quint64 m_microphoneAwaited = 0;
    // The one pending restart of listening after a reply.
    MediaTimer m_resumeListening;
    QPointer<AvatarOverlayCoordinator> m_coordinator;
    std::unique_ptr<DialogAnimator> m_dialogAnimationController;
    QPointer<FacialAnimationManager> m_dialogFace; // the face the animator was made for
    std::unique_ptr<AudioLipSync> m_lipSyncController;
};
