/*
 * Drives the chat-history state. View actions spawn tasks that call the loads, and each load sets
 * the loading flag and error texts around one ChatService request, then fills the list models.
 * Search text goes through the debounce into searchSettled and then runSearch. runSearch either
 * starts a request or, while topics load, marks a search pending, and finishTopicRequest replays
 * it if the served query then differs. Message loads fill a per-topic cache and, while one runs,
 * remember only the last topic asked for. Each task holds the view model through a QPointer and
 * stops after a request if it was destroyed.
 */
#include "ChatHistoryViewModel.h"

#include "conversation/chat/ChatService.h"
#include "platform/AppError.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <utility>

namespace {
// The name every task of this class is spawned under.
const QString taskName = QStringLiteral("ChatHistoryViewModel");
} // namespace

ChatHistoryViewModel::ChatHistoryViewModel(QObject *parent)
    : QObject(parent)
    , m_chatService(std::make_unique<ChatService>())
    , m_topics(std::make_unique<TopicListModel>())
    , m_messages(std::make_unique<TopicMessageListModel>())
{
    // The search text passes the debounce once at the start, like every
    // later value.
    m_searchDebounce.start(searchDebounceSeconds, false, this, [this] { searchSettled(); });
    // Spawned rather than awaited, so the constructor does not wait on the request; the QPointer
    // makes the task do nothing once the view model is gone.
    spawn([](QPointer<ChatHistoryViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->loadTopics(1);
    }(this),
          taskName);
}

ChatHistoryViewModel::~ChatHistoryViewModel() = default;

// Both models get the same source, so topic labels and day separators are judged against the same
// kind of now.
void ChatHistoryViewModel::setDates(const std::function<ChatHistoryDates()> &dates)
{
    m_topics->setDates(dates);
    m_messages->setDates(dates);
}

// MARK: state

void ChatHistoryViewModel::setSelectedTopic(const std::optional<Topic> &topic)
{
    // Selecting an equal topic emits nothing. A new value with the same id keeps messagesError,
    // since the messages shown are still that topic's.
    if (m_selectedTopic == topic)
        return;
    const bool otherTopic = selectedTopicId() != (topic ? topic->id : QString());
    m_selectedTopic = topic;
    if (otherTopic)
        setMessagesError({});
    Q_EMIT selectedTopicChanged();
}

void ChatHistoryViewModel::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
    m_searchDebounce.start(searchDebounceSeconds, false, this, [this] { searchSettled(); });
}

// These setters emit only on a real change, so the clears each load repeats cost no signal when
// nothing was set.
void ChatHistoryViewModel::setIsLoadingTopics(bool loading)
{
    if (m_isLoadingTopics == loading)
        return;
    m_isLoadingTopics = loading;
    Q_EMIT isLoadingTopicsChanged();
}

void ChatHistoryViewModel::setIsLoadingMessages(bool loading)
{
    if (m_isLoadingMessages == loading)
        return;
    m_isLoadingMessages = loading;
    Q_EMIT isLoadingMessagesChanged();
}

void ChatHistoryViewModel::setErrorMessage(const std::optional<QString> &message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void ChatHistoryViewModel::setTopicsError(const QString &message)
{
    if (m_topicsError == message)
        return;
    m_topicsError = message;
    Q_EMIT topicsErrorChanged();
}

void ChatHistoryViewModel::setMessagesError(const QString &message)
{
    if (m_messagesError == message)
        return;
    m_messagesError = message;
    Q_EMIT messagesErrorChanged();
}

void ChatHistoryViewModel::setMessages(const QList<ChatMessage> &messages)
{
    m_messages->setMessages(messages);
}

// False while nothing is selected, for any id.
bool ChatHistoryViewModel::isSelected(const QString &topicId) const
{
    return m_selectedTopic && m_selectedTopic->id == topicId;
}

// MARK: search

void ChatHistoryViewModel::searchSettled()
{
    // Typing and undoing within the debounce passes nothing on.
    if (m_settledQuery == m_searchQuery)
        return;
    // m_settledQuery starts with no value, so the first pass differs even from the empty text and
    // runs a load of page 1. If the constructor's load still runs, that becomes pending, and
    // finishTopicRequest then finds served "" equal to "" and runs nothing.
    m_settledQuery = m_searchQuery;
    runSearch();
}

void ChatHistoryViewModel::runSearch()
{
    // Nothing new starts while a topic request runs; the flag makes finishTopicRequest look at the
    // text again once it ends.
    if (m_isLoadingTopics) {
        m_isSearchPending = true;
        return;
    }
    spawn([](QPointer<ChatHistoryViewModel> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        // The empty text goes back to page 1 of the list rather than searching for nothing.
        if (self->m_searchQuery.isEmpty())
            co_await self->loadTopics(1);
        else
            co_await self->searchTopics();
    }(this),
          taskName);
}

void ChatHistoryViewModel::finishTopicRequest()
{
    // Only a put-off search runs here; the flag is cleared first, so the request started below can
    // set it again.
    if (!std::exchange(m_isSearchPending, false))
        return;
    // Example: typing "ab" while page 1 loads leaves served "" and query "ab", so the search runs.
    // Had the field been cleared back to "" meanwhile, they match and nothing runs.
    if (m_servedQuery != m_searchQuery)
        runSearch();
}

// MARK: operations

QCoro::Task<> ChatHistoryViewModel::loadTopics(qint64 page)
{
    // A second call while topics load is dropped, not queued; only runSearch puts a request off.
    if (m_isLoadingTopics)
        co_return;
    // Taken before the await, since the view model may be destroyed while the request is out.
    const QPointer<ChatHistoryViewModel> self(this);
    setIsLoadingTopics(true);
    // Both error texts are cleared as the request starts, so no earlier failure shows during it.
    setErrorMessage(std::nullopt);
    setTopicsError({});
    std::optional<TopicsPaginatedResponse> reply;
    QString failure;
    // Only an AppError is caught and turned into the failure text.
    try {
        reply = co_await m_chatService->fetchTopics(page, topicsPageSize, QStringLiteral("desc"));
    } catch (const AppError &error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    // On success the page replaces the whole list. Example of the page count: total 45 with limit
    // 20 gives (45 + 19) / 20 = 3.
    if (reply) {
        m_topics->setTopics(reply->items);
        // A page size of 0 counts no pages rather than dividing by it.
        m_totalTopicsPages = reply->limit > 0 ? (reply->total + reply->limit - 1) / reply->limit : 0;
        // The list shows the topic page now, which finishTopicRequest compares against the search
        // text.
        m_servedQuery = QString();
        Log::write(QStringLiteral("✅ Loaded %1 topics (page %2/%3)")
                       .arg(reply->items.size())
                       .arg(page)
                       .arg(m_totalTopicsPages));
    } else {
        // On failure the list keeps its rows, and topicsError takes the same text as errorMessage,
        // prefix included.
        setErrorMessage(QStringLiteral("Failed to load topics: ") + failure);
        setTopicsError(errorMessageText());
        Log::write(QStringLiteral("❌ Error loading topics: ") + failure);
    }
    // The flag drops before finishTopicRequest; otherwise a search it starts would find a request
    // running and be put off again.
    setIsLoadingTopics(false);
    finishTopicRequest();
}

QCoro::Task<> ChatHistoryViewModel::searchTopics()
{
    // The empty text hands over to loadTopics, which keeps its own guard.
    if (m_searchQuery.isEmpty()) {
        co_await loadTopics(1);
        co_return;
    }
    if (m_isLoadingTopics)
        co_return;
    const QPointer<ChatHistoryViewModel> self(this);
    setIsLoadingTopics(true);
    setErrorMessage(std::nullopt);
    setTopicsError({});
    // Copied before the request, so m_servedQuery records what was searched, not what was typed
    // meanwhile.
    const QString query = m_searchQuery;
    std::optional<QList<Topic>> found;
    QString failure;
    try {
        found = co_await m_chatService->searchTopics(query);
    } catch (const AppError &error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    if (found) {
        m_topics->setTopics(*found);
        m_servedQuery = query;
        Log::write(QStringLiteral("✅ Found %1 topics for query: %2").arg(found->size()).arg(m_searchQuery));
    } else {
        setErrorMessage(QStringLiteral("Failed to search topics: ") + failure);
        setTopicsError(errorMessageText());
        Log::write(QStringLiteral("❌ Error searching topics: ") + failure);
    }
    setIsLoadingTopics(false);
    finishTopicRequest();
}

QCoro::Task<bool> ChatHistoryViewModel::deleteTopic(QString topicId)
{
    // No loading guard: a deletion may overlap any load, and among the error texts it touches only
    // errorMessage.
    const QPointer<ChatHistoryViewModel> self(this);
    setErrorMessage(std::nullopt);
    bool deleted = false;
    QString failure;
    try {
        co_await m_chatService->deleteTopic(topicId);
        deleted = true;
    } catch (const AppError &error) {
        failure = error.description();
    }
    // If the view model went away during the request, the backend's result is still returned to
    // the caller.
    if (!self)
        co_return deleted;
    if (!deleted) {
        setErrorMessage(QStringLiteral("Failed to delete topic: ") + failure);
        Log::write(QStringLiteral("❌ Error deleting topic: ") + failure);
        co_return false;
    }
    // The id stays in m_deletedTopicIds for the view model's life, so any later message reply for
    // it is not cached.
    m_topics->remove(topicId);
    m_messagesCache.remove(topicId);
    m_deletedTopicIds.insert(topicId);
    // The controls panel may be talking on it.
    EventBus::shared().post(BusEvents::TopicDeleted, this, {{QStringLiteral("topicId"), topicId}});
    // The selection, still holding the removed topic, moves to the first remaining row in list
    // order; with no rows left, the messages are cleared.
    if (isSelected(topicId)) {
        const std::optional<Topic> next = topics().isEmpty() ? std::nullopt : std::optional<Topic>(topics().first());
        setSelectedTopic(next);
        if (next) {
            // If a message load is running, this only records the topic as pending.
            co_await loadMessages(next->id, 1);
            if (!self)
                co_return true;
        } else {
            setMessages({});
        }
    }
    Log::write(QStringLiteral("✅ Deleted topic: ") + topicId);
    co_return true;
}

// Only the latest skipped topic is kept: each call made while a load runs overwrites the previous
// one.
QCoro::Task<> ChatHistoryViewModel::loadMessages(QString topicId, qint64 page)
{
    if (m_isLoadingMessages) {
        // Loaded once the running load ends, if still selected then.
        m_pendingMessagesTopic = topicId;
        co_return;
    }
    const QPointer<ChatHistoryViewModel> self(this);
    setIsLoadingMessages(true);
    setErrorMessage(std::nullopt);
    // messagesError is cleared only for the selected topic, so a load of another topic leaves the
    // shown failure in place.
    if (isSelected(topicId))
        setMessagesError({});
    if (page == 1) {
        // Only page 1 comes from the cache; other pages always go to the backend.
        if (const auto cached = m_messagesCache.constFind(topicId); cached != m_messagesCache.cend()) {
            if (isSelected(topicId))
                setMessages(*cached);
            setIsLoadingMessages(false);
            co_return;
        }
    }
    std::optional<MessagesPaginatedResponse> reply;
    QString failure;
    try {
        reply = co_await m_chatService->fetchMessages(page, messagesPageSize, topicId, std::nullopt);
    } catch (const AppError &error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    if (reply) {
        // chronologicalMessages orders the page before it is cached and shown.
        const QList<ChatMessage> loaded = ChatService::chronologicalMessages(*reply);
        // Kept under the topic it was asked for, unless that was deleted
        // while the page was on its way; shown only while that topic is the
        // selection.
        if (!m_deletedTopicIds.contains(topicId)) {
            // The cache holds one list per topic, the last page loaded for it.
            m_messagesCache.insert(topicId, loaded);
            if (isSelected(topicId))
                setMessages(loaded);
        }
        Log::write(QStringLiteral("✅ Loaded %1 messages for topic %2 (page %3/%4)")
                       .arg(loaded.size())
                       .arg(topicId)
                       .arg(page)
                       .arg(reply->total_pages));
    } else {
        setErrorMessage(QStringLiteral("Failed to load messages: ") + failure);
        Log::write(QStringLiteral("❌ Error loading messages: ") + failure);
        if (isSelected(topicId)) {
            // Page 1 was not in the cache, so what is shown is another
            // topic's: the selected one shows why it has none.
            if (page == 1)
                setMessages({});
            setMessagesError(errorMessageText());
        }
    }
    setIsLoadingMessages(false);
    // Taken after the flag drops, so the follow-up load is not itself put off. It is skipped when
    // it names the topic just loaded or is no longer the selection.
    const std::optional<QString> pending = std::exchange(m_pendingMessagesTopic, std::nullopt);
    if (pending && *pending != topicId && isSelected(*pending))
        co_await loadMessages(*pending, 1);
}

// MARK: view actions

void ChatHistoryViewModel::refresh()
{
    // Always page 1 of the list, whatever the search text; while topics load, loadTopics drops it.
    spawn([](QPointer<ChatHistoryViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->loadTopics(1);
    }(this),
          taskName);
}

void ChatHistoryViewModel::retryTopics()
{
    // Goes through runSearch, so a retry during a running request is put off rather than dropped.
    runSearch();
}

void ChatHistoryViewModel::selectTopic(const QString &topicId)
{
    // A selected topic that has left the list, after a search say, can be selected again from the
    // kept copy; an id neither listed nor selected is ignored.
    std::optional<Topic> topic = m_topics->find(topicId);
    if (!topic && isSelected(topicId))
        topic = m_selectedTopic;
    if (!topic)
        return;
    setSelectedTopic(topic);
    // The id is copied into the task, since the caller's reference need not outlive this call.
    spawn([](QPointer<ChatHistoryViewModel> self, QString id) -> QCoro::Task<> {
        if (self)
            co_await self->loadMessages(id, 1);
    }(this, topicId),
          taskName);
}

void ChatHistoryViewModel::startDeletingTopic(const QString &topicId)
{
    spawn([](QPointer<ChatHistoryViewModel> self, QString id) -> QCoro::Task<> {
        if (!self)
            co_return;
        const bool deleted = co_await self->deleteTopic(id);
        // deletionFailed fires only while a reason is still in errorMessage; if another operation
        // cleared it meanwhile, or the view model is gone, nothing is emitted.
        if (self && !deleted && self->m_errorMessage)
            Q_EMIT self->deletionFailed(*self->m_errorMessage);
    }(this, topicId),
          taskName);
}
