/*
 * Tests the REST half of ChatService in two settings: a scripted HTTP server that records every
 * request and answers only the routes handed to reply(), and the local test backend seeded with
 * real topics. The scripted cases check each call's exact method, path and percent-encoded query,
 * its Authorization and X-Device-Key headers, and how status codes and bodies map to ChatError
 * kinds. The backend case seeds three topics through sendMessage, then checks paging, search,
 * message filtering, deletion and the error raised once signed out.
 */
#include "ChatTestSupport.h"

#include "../persona/ScriptedServer.h"

#include "conversation/chat/ChatService.h"

#include "backend/AuthError.h"

namespace {
// The REST half against a scripted HTTP server, to see the exact requests
// and to answer what the local backend never answers.
class ScriptedRestTest : public ChatFixture
{
protected:
    // Only an access token is stored, so no renewal is tried; the Bearer header expected in every
    // request is built from this token.
    void SetUp() override { signIn(server.baseURL(), QStringLiteral("u1"), QStringLiteral("token-1")); }

    ScriptedServer server;
    // Members initialise in declaration order, so server already exists when its baseURL() is read
    // here.
    ChatService service{server.baseURL()};
};

// Sends each text as a new conversation with no topic and reads its reply to the end; the last
// chunk's topic id is taken as the created topic, or an empty string if that chunk has none. Ids
// come back in the order of the texts.
QStringList seedTopics(ChatService &service, const QStringList &firstMessages)
{
    QStringList topicIds;
    for (const QString &text : firstMessages) {
        ChatReplyStream stream = awaitTask(service.sendMessage(text, std::nullopt, ChatMode::chat, std::nullopt, std::nullopt));
        topicIds.append(readChunks(stream).last().topicId.value_or(QString()));
    }
    return topicIds;
}
} // namespace

TEST_F(ScriptedRestTest, RequestsCarryTheirQueryItemsEncoded)
{
    // Pages are 1-based, so page 3 with limit 20 gives offset (3-1)*20 = 40. An empty topic id is
    // still sent as "topicId=", while nullopt leaves the parameter out; search text has space,
    // '&', '=' and '+' percent-encoded.
    const QList<std::pair<std::function<QCoro::Task<>()>, QString>> cases = {
        {[&]() -> QCoro::Task<> { co_await service.fetchTopics(1, 20, "desc"); }, "GET /topics?limit=20&offset=0&order=desc"},
        {[&]() -> QCoro::Task<> { co_await service.fetchTopics(3, 20, "desc"); }, "GET /topics?limit=20&offset=40&order=desc"},
        {[&]() -> QCoro::Task<> { co_await service.searchTopics("rainy day & tea=yes+"); },
         "GET /topics/search?q=rainy%20day%20%26%20tea%3Dyes%2B"},
        {[&]() -> QCoro::Task<> { co_await service.fetchMessages(1, 10, std::nullopt, QStringLiteral("t1")); },
         "GET /messages/user/paginated?currentPage=1&pageSize=10&excludeTopicId=t1"},
        {[&]() -> QCoro::Task<> { co_await service.fetchMessages(2, 50, QStringLiteral("t1"), std::nullopt); },
         "GET /messages/user/paginated?currentPage=2&pageSize=50&topicId=t1"},
        {[&]() -> QCoro::Task<> { co_await service.fetchMessages(1, 10, QString(), std::nullopt); },
         "GET /messages/user/paginated?currentPage=1&pageSize=10&topicId="},
        {[&]() -> QCoro::Task<> { co_await service.fetchMessages(1, 10, std::nullopt, std::nullopt); },
         "GET /messages/user/paginated?currentPage=1&pageSize=10"},
        // An id is one path segment, whatever it holds.
        {[&]() -> QCoro::Task<> { co_await service.deleteTopic("a/b?c"); }, "DELETE /topics/a%2Fb%3Fc"},
    };
    for (const auto &[call, expected] : cases) {
        // Cleared for each case, so the single recorded request belongs to that call alone.
        server.requests.clear();
        // Nothing is scripted, so every call fails; only the request it made is checked.
        EXPECT_EQ(chatFailure(call()), ChatError::Kind::invalidResponse); // unscripted: 404
        ASSERT_EQ(server.requests.size(), 1) << expected.toStdString();
        const ScriptedServer::Request &request = server.requests.first();
        EXPECT_EQ(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.target, expected);
        EXPECT_EQ(request.header("Authorization"), "Bearer token-1");
        EXPECT_TRUE(request.hasHeader("X-Device-Key"));
    }
}

TEST_F(ScriptedRestTest, StatusesAndBodiesDecideTheOutcome)
{
    // A non-2xx status fails as invalidResponse even when the body would decode.
    server.reply("GET", "/topics?limit=20&offset=0&order=desc", 500, R"({"items":[],"total":0,"limit":20,"offset":0})");
    EXPECT_EQ(chatFailure(service.fetchTopics(1, 20, "desc")), ChatError::Kind::invalidResponse);
    // A 200 whose body is not the expected JSON fails as decodingError instead.
    server.reply("GET", "/topics?limit=20&offset=0&order=desc", 200, "<html>");
    EXPECT_EQ(chatFailure(service.fetchTopics(1, 20, "desc")), ChatError::Kind::decodingError);
    server.reply("GET", "/topics?limit=20&offset=0&order=desc", 200,
                 R"({"items":[{"id":"t1","name":"Rain"}],"total":1,"limit":20,"offset":0})");
    EXPECT_EQ(awaitTask(service.fetchTopics(1, 20, "desc")).items.at(0).name, "Rain");

    // Search decodes a bare JSON array; the same items wrapped in an object fail to decode.
    server.reply("GET", "/topics/search?q=rain", 200, R"({"items":[]})");
    EXPECT_EQ(chatFailure(service.searchTopics("rain")), ChatError::Kind::decodingError);
    server.reply("GET", "/topics/search?q=rain", 200, R"([{"id":"t1","name":"Rain"}])");
    EXPECT_EQ(awaitTask(service.searchTopics("rain")).size(), 1);

    // Deletion ignores the body: an empty 204 and a non-JSON 200 both succeed, while the
    // unscripted t3 gets the server's 404.
    server.reply("DELETE", "/topics/t1", 204);
    EXPECT_NO_THROW(awaitTask(service.deleteTopic("t1")));
    server.reply("DELETE", "/topics/t2", 200, "not json at all");
    EXPECT_NO_THROW(awaitTask(service.deleteTopic("t2")));
    EXPECT_EQ(chatFailure(service.deleteTopic("t3")), ChatError::Kind::invalidResponse);

    // A base that does not parse as a URL fails before any request is made.
    ChatService unusable(QStringLiteral("not a url"));
    EXPECT_EQ(chatFailure(unusable.fetchTopics(1, 20, "desc")), ChatError::Kind::invalidURL);
}

TEST_F(BackendChatTest, TopicsSearchPagesAndDeletionOnTheLocalBackend)
{
    ChatService service;
    const QStringList topicIds = seedTopics(service, {QStringLiteral("Rainy weekend plans"), QStringLiteral("A recipe for soup"),
                                                      QStringLiteral("Rainy days and tea")});
    ASSERT_EQ(topicIds.size(), 3);

    // With 3 topics and limit 2 in descending order, page 1 holds the two newest and page 2, at
    // offset 2, only the oldest.
    const TopicsPaginatedResponse first = awaitTask(service.fetchTopics(1, 2, "desc"));
    EXPECT_EQ(first.total, 3);
    EXPECT_EQ(first.limit, 2);
    EXPECT_EQ(first.offset, 0);
    ASSERT_EQ(first.items.size(), 2);
    EXPECT_EQ(first.items.at(0).id, topicIds.at(2)); // newest first
    EXPECT_EQ(first.items.at(0).user_id, user.id);
    const TopicsPaginatedResponse second = awaitTask(service.fetchTopics(2, 2, "desc"));
    EXPECT_EQ(second.offset, 2);
    ASSERT_EQ(second.items.size(), 1);
    EXPECT_EQ(second.items.at(0).id, topicIds.at(0));

    // The lower-case query finds the two topics seeded with "Rainy" messages and not the soup one.
    const QList<Topic> found = awaitTask(service.searchTopics(QStringLiteral("rainy")));
    EXPECT_EQ(found.size(), 2);

    // Two messages a topic; the first topic's are left out.
    const MessagesPaginatedResponse page = awaitTask(service.fetchMessages(1, 3, std::nullopt, topicIds.at(0)));
    // 3 topics of 2 messages give 6; excluding the first topic leaves 4, which with page size 3
    // makes ceil(4/3) = 2 pages, the first one full.
    EXPECT_EQ(page.total, 4);
    EXPECT_EQ(page.total_pages, 2);
    EXPECT_EQ(page.page_size, 3);
    ASSERT_EQ(page.messages.size(), 3);
    for (const ChatServerMessage &message : page.messages)
        EXPECT_NE(message.topic_id, topicIds.at(0));
    const MessagesPaginatedResponse own = awaitTask(service.fetchMessages(1, 10, topicIds.at(1), std::nullopt));
    ASSERT_EQ(own.messages.size(), 2);
    EXPECT_TRUE(ChatService::convertToChatMessage(own.messages.at(0)).has_value());

    // Total drops from 3 to 2, and deleting the same id again gets the backend's error status.
    awaitTask(service.deleteTopic(topicIds.at(1)));
    EXPECT_EQ(awaitTask(service.fetchTopics(1, 20, "desc")).total, 2);
    EXPECT_EQ(chatFailure(service.deleteTopic(topicIds.at(1))), ChatError::Kind::invalidResponse);

    // Signed out: the authorized request's own error, not a ChatError.
    awaitTask(TokenStore::clear());
    // With tokens cleared, the failure is the authorized request's AuthError, so it is caught as
    // that type rather than through chatFailure.
    try {
        awaitTask(service.fetchTopics(1, 20, "desc"));
        ADD_FAILURE() << "no error";
    } catch (const AuthError &error) {
        EXPECT_EQ(error.kind(), AuthError::Kind::unauthorized);
    }
}
