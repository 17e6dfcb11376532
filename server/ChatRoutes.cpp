/*
 * Serves chat topics and messages over four signed-in REST routes. Each handler checks its query
 * items, calls the ChatStore held in the shared ServerContext and wraps the result as JSON or an
 * empty response. Every store call passes request.auth.userId, and the store's SQL filters on that
 * owner, so a caller only lists, searches or deletes their own topics and messages. Bad input is
 * thrown as HttpError rather than returned.
 */
#include "ChatRoutes.h"

#include "ChatStore.h"
#include "HttpError.h"
#include "JsonRecords.h"
#include "Router.h"
#include "ServerContext.h"

namespace {
// A topic id from the query: absent, or checked like ids in paths (the
// empty text is allowed and matches no topic).
std::optional<QString> topicFilter(const ApiRequest &request, const QString &name)
{
    // A present but empty value skips the id check and is returned as is, so topicId= gives an
    // empty page while excludeTopicId= removes nothing.
    const auto value = request.queryValue(name);
    if (value && !value->isEmpty() && !Router::isValidId(*value))
        throw HttpError::badRequest(QStringLiteral("Query item %1 must be [A-Za-z0-9_-]+").arg(name));
    return value;
}
} // namespace

ChatRoutes::ChatRoutes(ServerContext &context)
    : m_context(context)
{
}

void ChatRoutes::registerOn(Router &router)
{
    using Access = Router::Access;
    router.add("GET", QStringLiteral("/topics"), Access::SignedIn, this, &ChatRoutes::topics);
    router.add("GET", QStringLiteral("/topics/search"), Access::SignedIn, this, &ChatRoutes::search);
    router.add("DELETE", QStringLiteral("/topics/{id}"), Access::SignedIn, this, &ChatRoutes::deleteTopic);
    router.add("GET", QStringLiteral("/messages/user/paginated"), Access::SignedIn, this, &ChatRoutes::messages);
}

ApiResponse ChatRoutes::topics(ApiRequest &request)
{
    // limit is bounded to 1..100 with 20 by default; offset starts at 0 and is capped at the int
    // maximum.
    const qint64 limit = request.queryInteger(QStringLiteral("limit"), 20, 1, 100);
    const qint64 offset = request.queryInteger(QStringLiteral("offset"), 0, 0, std::numeric_limits<int>::max());
    const QString order = request.queryValue(QStringLiteral("order")).value_or(QStringLiteral("desc"));
    // Only the exact texts asc and desc pass; any other value, the empty text included, is a bad
    // request.
    if (order != QLatin1String("desc") && order != QLatin1String("asc"))
        throw HttpError::badRequest(QStringLiteral("\"order\" must be asc or desc"));
    const QString &userId = request.auth.userId;
    // The rows and the total come from two separate queries, so a topic written between them can
    // make the total differ from what the pages add up to.
    return ApiResponse::json(JsonRecords::topicsPage(m_context.chat.topics(userId, limit, offset, order == QLatin1String("desc")),
                                                     m_context.chat.topicCount(userId), limit, offset));
}

ApiResponse ChatRoutes::search(ApiRequest &request)
{
    const auto query = request.queryValue(QStringLiteral("q"));
    if (!query)
        throw HttpError::badRequest(QStringLiteral("Query item q is required"));
    // The length check comes first; an empty q then returns an empty array without a query, since
    // its pattern %% would match every topic.
    if (query->size() > 200)
        throw HttpError::badRequest(QStringLiteral("Query item q is too long"));
    QJsonArray array;
    if (!query->isEmpty()) {
        // Search has no paging: at most 50 topics, newest first.
        for (const TopicRecord &topic : m_context.chat.searchTopics(request.auth.userId, *query, 50))
            array.append(JsonRecords::topic(topic));
    }
    return ApiResponse::json(array);
}

ApiResponse ChatRoutes::deleteTopic(ApiRequest &request)
{
    // An unknown id and another user's topic id give the same 404, because the delete is limited
    // to the caller's rows.
    if (!m_context.chat.deleteTopic(request.auth.userId, request.param(QStringLiteral("id"))))
        throw HttpError::notFound(QStringLiteral("Topic not found"));
    return ApiResponse::noContent();
}

ApiResponse ChatRoutes::messages(ApiRequest &request)
{
    // Pages start at 1: currentPage 3 with pageSize 10 gives offset (3 - 1) * 10 = 20.
    const qint64 page = request.queryInteger(QStringLiteral("currentPage"), 1, 1, std::numeric_limits<int>::max());
    const qint64 pageSize = request.queryInteger(QStringLiteral("pageSize"), 10, 1, 100);
    const ChatStore::MessageFilter filter{topicFilter(request, QStringLiteral("topicId")),
                                          topicFilter(request, QStringLiteral("excludeTopicId"))};
    const QString &userId = request.auth.userId;
    // The total uses the same filter as the page, so it counts exactly the set being paged.
    const qint64 total = m_context.chat.messageCount(userId, filter);
    return ApiResponse::json(JsonRecords::messagesPage(
        m_context.chat.messages(userId, filter, pageSize, (page - 1) * pageSize), page, pageSize, total));
}
