/*
 * Tests how the server's topic and message endpoints page, search, filter and delete per signed-in
 * user, plus how ChatStore::topicName turns a first message into a topic name. The fixture signs
 * one user in and fills the ChatStore directly through makeTopics. The HTTP tests then read that
 * data back through get() and check the JSON fields, ordering, totals and 400/404 answers.
 */
#include "ServerTestSupport.h"

#include "server/BackendServer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
struct ChatTopicsTest : ::testing::Test
{
    TestBackend backend;
    // Members initialise in declaration order, so backend exists before user signs in and before
    // chat binds to the server's store; reordering these fields would use an unbuilt backend.
    TestBackend::User user = backend.signIn();
    ChatStore &chat = backend.server().context().chat;

    // Topics named "Topic 0" .. "Topic n-1", oldest first, each with two messages.
    QStringList makeTopics(int count, const QString &userId)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const TopicRecord topic = chat.createTopic(userId, QStringLiteral("Topic %1").arg(i), std::nullopt);
            const qint64 question = chat.addMessage(topic.id, QStringLiteral("user"), QStringLiteral("question %1").arg(i), std::nullopt);
            // The answer's parent is the question's id, which is why the newest message in
            // MessagesPageNewestFirstWithFilters has a numeric parent_id and the one after it a
            // null one.
            chat.addMessage(topic.id, QStringLiteral("model"), QStringLiteral("answer %1").arg(i), question);
            ids << topic.id;
        }
        return ids;
    }
    // Sends as the fixture's user, so every response is limited to that user's topics and
    // messages.
    HttpResponse get(const QString &path) { return send(backend.request(user, "GET", path)); }
};
} // namespace

TEST_F(ChatTopicsTest, TopicsPageByOffsetNewestFirst)
{
    // 45 topics with a page size of 20 give pages of 20, 20 and 5.
    const QStringList ids = makeTopics(45, user.id);
    const QJsonObject first = jsonObject(get(QStringLiteral("/topics?limit=20&offset=0&order=desc")));
    EXPECT_EQ(first.value(QStringLiteral("total")).toInt(), 45);
    EXPECT_EQ(first.value(QStringLiteral("limit")).toInt(), 20);
    EXPECT_EQ(first.value(QStringLiteral("offset")).toInt(), 0);
    const QJsonArray items = first.value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 20);
    const QJsonObject newest = items.at(0).toObject();
    EXPECT_EQ(newest.value(QStringLiteral("id")).toString(), ids.last());
    EXPECT_EQ(newest.value(QStringLiteral("name")).toString(), QStringLiteral("Topic 44"));
    EXPECT_EQ(newest.value(QStringLiteral("user_id")).toString(), user.id);
    EXPECT_TRUE(QDateTime::fromString(newest.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs).isValid());

    // Offset 40 leaves the last 5 topics; in descending order the final one is the oldest, the
    // first id created.
    const QJsonArray third = jsonObject(get(QStringLiteral("/topics?limit=20&offset=40&order=desc"))).value(QStringLiteral("items")).toArray();
    ASSERT_EQ(third.size(), 5);
    EXPECT_EQ(third.last().toObject().value(QStringLiteral("id")).toString(), ids.first());
    // Without an offset, ascending order starts from the oldest topic.
    EXPECT_EQ(jsonObject(get(QStringLiteral("/topics?limit=5&order=asc"))).value(QStringLiteral("items")).toArray().at(0).toObject()
                  .value(QStringLiteral("id")).toString(),
              ids.first());

    // Each bad parameter is sent alone, so each must by itself cause the 400.
    for (const QString &bad : {QStringLiteral("limit=0"), QStringLiteral("limit=abc"), QStringLiteral("offset=-1"),
                               QStringLiteral("order=sideways")})
        EXPECT_EQ(get(QStringLiteral("/topics?") + bad).statusCode, 400) << bad.toStdString();
}

TEST_F(ChatTopicsTest, SearchFindsNamesAndMessagesAndTakesTheQueryLiterally)
{
    const QStringList ids = makeTopics(3, user.id);
    chat.addMessage(ids.at(0), QStringLiteral("user"), QStringLiteral("100% sure & certain"), std::nullopt);
    // Builds the query through QUrlQuery and replaces the request's url, so characters such as '%'
    // and '&' reach the server encoded rather than pasted raw as get() would send them.
    const auto search = [&](const QString &text) {
        QUrl url = backend.url(QStringLiteral("/topics/search"));
        url.setQuery(QUrlQuery{{QStringLiteral("q"), text}});
        HttpRequest request = backend.request(user, "GET", QStringLiteral("/topics/search"));
        request.url = url;
        return jsonArray(send(request));
    };
    // All three names contain "Topic", so a lowercase query matching all three shows name search
    // ignores case.
    EXPECT_EQ(search(QStringLiteral("topic")).size(), 3);
    // Matches the model's message "answer 2" in the third topic, showing message text is searched
    // as well as names.
    EXPECT_EQ(search(QStringLiteral("ANSWER 2")).at(0).toObject().value(QStringLiteral("id")).toString(), ids.at(2));
    EXPECT_EQ(search(QStringLiteral("100% sure & certain")).size(), 1);
    EXPECT_EQ(search(QStringLiteral("%")).size(), 1); // a literal percent sign, not a wildcard
    // No name or message contains an underscore, so zero results show '_' is not treated as a
    // one-character wildcard.
    EXPECT_EQ(search(QStringLiteral("_")).size(), 0);
    // An empty q yields an empty array, while a missing q is a 400.
    EXPECT_TRUE(search(QString()).isEmpty());
    EXPECT_EQ(get(QStringLiteral("/topics/search")).statusCode, 400);
}

TEST_F(ChatTopicsTest, MessagesPageNewestFirstWithFilters)
{
    // Per topic the question is added before its answer, so newest-first order begins with topic
    // 2's answer.
    const QStringList ids = makeTopics(3, user.id); // 6 messages
    const auto page = [&](const QString &query) {
        return jsonObject(get(QStringLiteral("/messages/user/paginated?") + query));
    };
    const QJsonObject first = page(QStringLiteral("currentPage=1&pageSize=4"));
    EXPECT_EQ(first.value(QStringLiteral("page")).toInt(), 1);
    EXPECT_EQ(first.value(QStringLiteral("page_size")).toInt(), 4);
    EXPECT_EQ(first.value(QStringLiteral("total")).toInt(), 6);
    // Six messages over pages of 4 give 2 pages.
    EXPECT_EQ(first.value(QStringLiteral("total_pages")).toInt(), 2);
    const QJsonArray messages = first.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 4);
    const QJsonObject newest = messages.at(0).toObject();
    EXPECT_EQ(newest.value(QStringLiteral("message")).toString(), QStringLiteral("answer 2"));
    EXPECT_EQ(newest.value(QStringLiteral("sender")).toString(), QStringLiteral("model"));
    EXPECT_EQ(newest.value(QStringLiteral("topic_id")).toString(), ids.at(2));
    EXPECT_TRUE(newest.value(QStringLiteral("id")).isDouble());
    EXPECT_TRUE(newest.value(QStringLiteral("parent_id")).isDouble());
    EXPECT_TRUE(messages.at(1).toObject().value(QStringLiteral("parent_id")).isNull());
    EXPECT_TRUE(newest.value(QStringLiteral("created_at")).isString());
    EXPECT_EQ(page(QStringLiteral("currentPage=2&pageSize=4")).value(QStringLiteral("messages")).toArray().size(), 2);
    // A page past the end is an empty list, not an error.
    EXPECT_EQ(page(QStringLiteral("currentPage=3&pageSize=4")).value(QStringLiteral("messages")).toArray().size(), 0);

    const QJsonObject oneTopic = page(QStringLiteral("currentPage=1&pageSize=10&topicId=") + ids.at(1));
    EXPECT_EQ(oneTopic.value(QStringLiteral("total")).toInt(), 2);
    const QJsonObject others = page(QStringLiteral("currentPage=1&pageSize=10&excludeTopicId=") + ids.at(1));
    EXPECT_EQ(others.value(QStringLiteral("total")).toInt(), 4);
    // An empty topicId matches no topic rather than meaning no filter.
    EXPECT_EQ(page(QStringLiteral("currentPage=1&pageSize=10&topicId=")).value(QStringLiteral("total")).toInt(), 0);
    EXPECT_EQ(page(QStringLiteral("currentPage=1&pageSize=3")).value(QStringLiteral("total_pages")).toInt(), 2);
    // Total pages round up: 6 messages at 3 a page give 2, and at 5 a page also 2.
    EXPECT_EQ(page(QStringLiteral("currentPage=1&pageSize=5")).value(QStringLiteral("total_pages")).toInt(), 2);

    for (const QString &bad : {QStringLiteral("currentPage=1&pageSize=0"), QStringLiteral("currentPage=0&pageSize=10"),
                               QStringLiteral("currentPage=1&pageSize=10&topicId=a/b")})
        EXPECT_EQ(get(QStringLiteral("/messages/user/paginated?") + bad).statusCode, 400) << bad.toStdString();
}

TEST_F(ChatTopicsTest, DeletingATopicTakesItsMessagesAndOnlyTheOwnerMayDoIt)
{
    // The user gets two topics (four messages) and a second user gets one, so each side's totals
    // can be told apart.
    const QStringList ids = makeTopics(2, user.id);
    const TestBackend::User other = backend.signIn(QStringLiteral("other@example.org"));
    makeTopics(1, other.id);

    // Another user's topic answers 404, the same as one that does not exist.
    EXPECT_EQ(send(backend.request(other, "DELETE", QStringLiteral("/topics/") + ids.at(0))).statusCode, 404);
    EXPECT_EQ(send(backend.request(other, "GET", QStringLiteral("/messages/user/paginated?currentPage=1&pageSize=10&topicId=") + ids.at(0)))
                  .body.contains("question"),
              false);
    EXPECT_EQ(jsonObject(send(backend.request(other, "GET", QStringLiteral("/topics")))).value(QStringLiteral("total")).toInt(), 1);

    // Deleting again after the 204 gives 404, so the topic is gone, not hidden.
    EXPECT_EQ(send(backend.request(user, "DELETE", QStringLiteral("/topics/") + ids.at(0))).statusCode, 204);
    EXPECT_EQ(send(backend.request(user, "DELETE", QStringLiteral("/topics/") + ids.at(0))).statusCode, 404);
    // Four messages minus the deleted topic's two leaves two, so the topic's messages went with
    // it.
    EXPECT_EQ(jsonObject(get(QStringLiteral("/messages/user/paginated?currentPage=1&pageSize=10"))).value(QStringLiteral("total")).toInt(), 2);
    EXPECT_EQ(jsonObject(get(QStringLiteral("/topics"))).value(QStringLiteral("total")).toInt(), 1);
}

TEST(TopicNameTest, NamesComeFromTheFirstMessage)
{
    // In these cases the first letter is capitalised, runs of spaces collapse, the long question
    // keeps six words, and trailing punctuation is dropped. Text of punctuation alone becomes "New
    // conversation". Sixty letters become 47 characters plus an ellipsis.
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("hello there"), QStringLiteral("Hello there")},
        {QStringLiteral("  what   should I cook tonight with rice and beans?"), QStringLiteral("What should I cook tonight with")},
        {QStringLiteral("Wow!!!"), QStringLiteral("Wow")},
        {QStringLiteral("???"), QStringLiteral("New conversation")},
        {QString(60, QLatin1Char('a')), QLatin1Char('A') + QString(46, QLatin1Char('a')) + QChar(0x2026)},
    };
    // The message is streamed into the failure output so a failing case names its input.
    for (const auto &[message, name] : cases)
        EXPECT_EQ(ChatStore::topicName(message), name) << message.toStdString();
}
