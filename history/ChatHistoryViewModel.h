#pragma once

#include "TopicListModel.h"
#include "TopicMessageListModel.h"

#include "conversation/chat/ChatMessage.h"
#include "conversation/chat/Topic.h"
#include "platform/MediaTimer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ChatService;

// The state of the chat-history window: the topic list (page 1 of the
// user's topics, newest first, or the result of the last search), the search
// text, the selected topic and its messages, two loading flags and the last
// failure. It talks to the backend through a REST-only ChatService of its
// own and keeps every topic's messages as last shown, so a topic selected
// again is served without a request until it is deleted.
//
// Each kind of load runs one at a time: a topic load or search asked for
// while one runs is skipped, and so is a message load while one runs. What
// the user asks for meanwhile is not lost: a search typed while topics load
// runs once the running request ends, when it differs from what was served;
// a message load finishes into the cache under its own topic (unless the
// topic was deleted meanwhile), is shown only when that topic is still
// selected, and the topic selected meanwhile loads next. A deletion runs
// beside any load.
//
// Besides errorMessage (the last failure of any operation), the views read
// why the topic list and why the selected topic's messages could not be
// loaded, so that a failure never reads as an empty history.
//
// Main thread only. Its tasks hold it weakly.
class ChatHistoryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ChatHistoryWindowController")
    Q_PROPERTY(TopicListModel *topics READ topicList CONSTANT)
    Q_PROPERTY(bool hasSelectedTopic READ hasSelectedTopic NOTIFY selectedTopicChanged)
    Q_PROPERTY(QString selectedTopicId READ selectedTopicId NOTIFY selectedTopicChanged)
    Q_PROPERTY(QString selectedTopicName READ selectedTopicName NOTIFY selectedTopicChanged)
    Q_PROPERTY(TopicMessageListModel *messages READ messageList CONSTANT)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool isLoadingTopics READ isLoadingTopics NOTIFY isLoadingTopicsChanged)
    Q_PROPERTY(bool isLoadingMessages READ isLoadingMessages NOTIFY isLoadingMessagesChanged)
    // The empty text while there is none.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    // The failure of the last topic load or search; empty once one starts.
    Q_PROPERTY(QString topicsError READ topicsError NOTIFY topicsErrorChanged)
    // The failure of the last message load of the selected topic; empty once
    // another topic is selected or a load of this one starts.
    Q_PROPERTY(QString messagesError READ messagesError NOTIFY messagesErrorChanged)

public:
    static constexpr qint64 topicsPageSize = 20;
    static constexpr qint64 messagesPageSize = 50;
    static constexpr double searchDebounceSeconds = 0.5;

    // Starts loading page 1 of the topics at once.
    explicit ChatHistoryViewModel(QObject *parent = nullptr);
    ~ChatHistoryViewModel() override;

    // One page of 20 topics, newest first. Never throws: a failure is kept
    // in errorMessage and the list stays as it was.
    QCoro::Task<> loadTopics(qint64 page);
    // The topics matching searchQuery; page 1 of the list for the empty text.
    QCoro::Task<> searchTopics();
    // Deletes on the backend, then from the list and the cache, and posts
    // "TopicDeleted"; a deleted selection moves to the first remaining
    // topic. False on failure, with the reason in errorMessage.
    QCoro::Task<bool> deleteTopic(QString topicId);
    // One page of 50 messages of a topic, oldest first; page 1 comes from the
    // cache when it holds the topic.
    QCoro::Task<> loadMessages(QString topicId, qint64 page);

    // For the views, which do not wait.
    Q_INVOKABLE void refresh();
    // Asks again for what the search field shows: page 1 for the empty
    // text, else the search.
    Q_INVOKABLE void retryTopics();
    // Selects a topic of the list and shows its messages.
    Q_INVOKABLE void selectTopic(const QString &topicId);
    // deleteTopic(); a failure with a reason is reported by deletionFailed.
    Q_INVOKABLE void startDeletingTopic(const QString &topicId);

    TopicListModel *topicList() const { return m_topics.get(); }
    const QList<Topic> &topics() const { return m_topics->topics(); }
    const std::optional<Topic> &selectedTopic() const { return m_selectedTopic; }
    void setSelectedTopic(const std::optional<Topic> &topic);
    bool hasSelectedTopic() const { return m_selectedTopic.has_value(); }
    QString selectedTopicId() const { return m_selectedTopic ? m_selectedTopic->id : QString(); }
    QString selectedTopicName() const { return m_selectedTopic ? m_selectedTopic->name : QString(); }
    TopicMessageListModel *messageList() const { return m_messages.get(); }
    const QList<ChatMessage> &messages() const { return m_messages->messages(); }
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    bool isLoadingTopics() const { return m_isLoadingTopics; }
    bool isLoadingMessages() const { return m_isLoadingMessages; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    const QString &topicsError() const { return m_topicsError; }
    const QString &messagesError() const { return m_messagesError; }
    // Pages of the last topic page: (total + limit - 1) / limit, 0 for a
    // limit of 0.
    qint64 totalTopicsPages() const { return m_totalTopicsPages; }
    bool hasCachedMessages(const QString &topicId) const { return m_messagesCache.contains(topicId); }

    // The "now", locale and zone of the date labels (tests fix them).
    void setDates(const std::function<ChatHistoryDates()> &dates);

Q_SIGNALS:
    void selectedTopicChanged();
    void searchQueryChanged();
    void isLoadingTopicsChanged();
    void isLoadingMessagesChanged();
    void errorMessageChanged();
    void topicsErrorChanged();
    void messagesErrorChanged();
    void deletionFailed(const QString &message);

private:
    void setIsLoadingTopics(bool loading);
    void setIsLoadingMessages(bool loading);
    void setErrorMessage(const std::optional<QString> &message);
    void setTopicsError(const QString &message);
    void setMessagesError(const QString &message);
    void setMessages(const QList<ChatMessage> &messages);
    bool isSelected(const QString &topicId) const;
    // The debounced search text settled on a new value.
    void searchSettled();
    void runSearch();
    // A topic request ended: a search typed meanwhile runs now.
    void finishTopicRequest();

    std::unique_ptr<ChatService> m_chatService;
    std::unique_ptr<TopicListModel> m_topics;
    std::unique_ptr<TopicMessageListModel> m_messages;
    std::optional<Topic> m_selectedTopic;
    QString m_searchQuery;
    bool m_isLoadingTopics = false;
    bool m_isLoadingMessages = false;
    std::optional<QString> m_errorMessage;
    QString m_topicsError;
    QString m_messagesError;
    qint64 m_totalTopicsPages = 1;
    QHash<QString, QList<ChatMessage>> m_messagesCache;
    // Deleted here: a load of one that was in flight is not cached.
    QSet<QString> m_deletedTopicIds;

    MediaTimer m_searchDebounce;
    // The last text the debounce passed on.
    std::optional<QString> m_settledQuery;
    // The query the topic list shows: "" for the topic page.
    QString m_servedQuery;
    bool m_isSearchPending = false;
    // A topic whose message load was skipped while another ran.
    std::optional<QString> m_pendingMessagesTopic;
};
