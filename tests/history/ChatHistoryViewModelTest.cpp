/*
 * Tests ChatHistoryViewModel against a backend set up by HistoryTest. It covers paged topic lists,
 * debounced search, cached message pages, deletion and failure reporting. Time is driven by manual
 * timers, so a search runs only after a test advances them past searchDebounceSeconds. Results are
 * judged from list contents and from log lines counted with countLines. The tests show that topic
 * loads and searches run one at a time. A query that settles during a run is carried out
 * afterwards unless it equals what just ran. Message pages are loaded once per topic and then
 * served from a cache. ScriptedHistoryTest uses a scripted server for replies the local backend
 * never gives.
 */
#include "HistoryFixture.h"

#include "../persona/ScriptedServer.h"

#include "platform/Log.h"

#include <QSignalSpy>

namespace {
// Counts the captured lines that start with the prefix. This tells repeated loads or searches
// apart from a single one, which contains cannot do.
int countLines(const LogCapture &log, const QString &start)
{
    int count = 0;
    for (const QString &line : log.lines()) {
        if (line.startsWith(start))
            ++count;
    }
    return count;
}

// Types the text and lets it settle past the debounce.
void typeAndSettle(ChatHistoryViewModel &model, ManualMediaTimers &timers, const QString &text)
{
    model.setSearchQuery(text);
    // Advancing by the whole debounce after the last change lets the pending search or reload
    // start. The result still arrives asynchronously, so callers wait for it afterwards.
    timers.advance(ChatHistoryViewModel::searchDebounceSeconds);
}
} // namespace

TEST_F(HistoryTest, TopicsListPageOneNewestFirstWithItsPageCount)
{
    LogCapture log;
    makeModel();
    // Constructing the model starts loading page 1 with no further call.
    EXPECT_TRUE(model->isLoadingTopics()); // the first load starts with the view model
    ASSERT_TRUE(waitForTopics());
    EXPECT_TRUE(model->topics().isEmpty());
    EXPECT_EQ(model->totalTopicsPages(), 0);
    // With no topics the page count is 0, and the log prints "page 1/0".
    EXPECT_TRUE(log.contains("✅ Loaded 0 topics (page 1/0)"));

    for (int i = 0; i < 45; ++i)
        seedTopic(QStringLiteral("Topic %1").arg(i));
    // 45 topics at 20 per page make ceil(45 / 20) = 3 pages. Page 1 holds the newest 20, Topic 44
    // down to Topic 25.
    awaitTask(model->loadTopics(1));
    ASSERT_EQ(model->topics().size(), 20);
    EXPECT_EQ(model->topics().first().name, "Topic 44");
    EXPECT_EQ(model->topics().last().name, "Topic 25");
    EXPECT_EQ(model->topicList()->count(), 20);
    EXPECT_EQ(model->totalTopicsPages(), 3);
    EXPECT_TRUE(log.contains("✅ Loaded 20 topics (page 1/3)"));

    // The empty search text settles once and lists page 1 again.
    timers.advance(ChatHistoryViewModel::searchDebounceSeconds);
    ASSERT_TRUE(waitForTopics());
    EXPECT_EQ(countLines(log, "✅ Loaded 20 topics"), 2);
}

TEST_F(HistoryTest, SearchRunsOnceTheTextSettles)
{
    seedTopic(QStringLiteral("Rainy weekend plans"));
    seedTopic(QStringLiteral("A recipe for soup"), exchange({QStringLiteral("Something warm for a rainy evening")}));
    seedTopic(QStringLiteral("Rainy days and tea"));
    seedTopic(QStringLiteral("Garden birds"));
    LogCapture log;
    makeModel();
    ASSERT_TRUE(waitForTopics());
    // Lets the initial empty query settle, so its reload is out of the way before searches are
    // counted.
    timers.advance(ChatHistoryViewModel::searchDebounceSeconds);
    ASSERT_TRUE(waitForTopics());
    model->selectTopic(model->topics().last().id); // "Rainy weekend plans"
    ASSERT_TRUE(waitForMessages());
    const qint64 pages = model->totalTopicsPages();

    // Three letters typed 0.1 s apart: one search, for all three.
    for (const QString &text : {QStringLiteral("r"), QStringLiteral("ra"), QStringLiteral("rai")}) {
        model->setSearchQuery(text);
        timers.advance(0.1);
    }
    EXPECT_EQ(countLines(log, "✅ Found"), 0);
    timers.advance(ChatHistoryViewModel::searchDebounceSeconds);
    ASSERT_TRUE(waitForTopics());
    EXPECT_EQ(countLines(log, "✅ Found"), 1);
    EXPECT_TRUE(log.contains("✅ Found 3 topics for query: rai")); // names and message texts match
    // The soup topic matches through a message text. Results come newest first, and the page count
    // from the last page load stays as it was.
    EXPECT_EQ(topicNames(), (QStringList{"Rainy days and tea", "A recipe for soup", "Rainy weekend plans"}));
    EXPECT_EQ(model->totalTopicsPages(), pages);

    // A letter typed and taken back within the debounce searches nothing.
    model->setSearchQuery(QStringLiteral("rain"));
    timers.advance(0.2);
    typeAndSettle(*model, timers, QStringLiteral("rai"));
    ASSERT_TRUE(waitForTopics());
    EXPECT_EQ(countLines(log, "✅ Found"), 1);

    // One blank is searched as it is; the selection stays out of the result.
    typeAndSettle(*model, timers, QStringLiteral("tea"));
    ASSERT_TRUE(waitForTopics());
    EXPECT_EQ(topicNames(), QStringList{"Rainy days and tea"});
    // Searching does not change the selected topic, even when that topic drops out of the results.
    EXPECT_EQ(model->selectedTopicName(), "Rainy weekend plans");
    typeAndSettle(*model, timers, QStringLiteral(" "));
    ASSERT_TRUE(waitForTopics());
    // The log line ends with the query, so its two blanks are the separator followed by the
    // one-blank query, which matches all four topics.
    EXPECT_TRUE(log.contains("✅ Found 4 topics for query:  "));

    // Refresh lists page 1 and keeps the text; clearing the text reloads.
    model->refresh();
    ASSERT_TRUE(waitForTopics());
    EXPECT_EQ(model->searchQuery(), " ");
    EXPECT_EQ(model->topics().size(), 4);
    const int loads = countLines(log, "✅ Loaded 4 topics");
    // An empty query reloads page 1 instead of searching, which adds one load line.
    typeAndSettle(*model, timers, QString());
    ASSERT_TRUE(waitForTopics());
    EXPECT_EQ(countLines(log, "✅ Loaded 4 topics"), loads + 1);
}

TEST_F(HistoryTest, ASearchTypedWhileTopicsLoadRunsAfterwards)
{
    seedTopic(QStringLiteral("Rainy weekend plans"));
    seedTopic(QStringLiteral("A recipe for soup"));
    LogCapture log;
    makeModel();
    ASSERT_TRUE(model->isLoadingTopics());
    // The search settles while the initial load still runs, and it is carried out once that load
    // ends.
    typeAndSettle(*model, timers, QStringLiteral("soup")); // while page 1 loads
    ASSERT_TRUE(waitUntil([&] { return log.contains("✅ Found 1 topics for query: soup"); }));
    ASSERT_TRUE(waitForTopics());
    EXPECT_EQ(topicNames(), QStringList{"A recipe for soup"});

    // "soup" and back to "rain" while "rain" is searched: the list shows
    // "rain" once the running search ends, so nothing more runs.
    typeAndSettle(*model, timers, QStringLiteral("rain"));
    // "rain" is still being searched, so the next two settled queries wait. The last of them,
    // "rain", equals the running search, so nothing runs after it.
    ASSERT_TRUE(model->isLoadingTopics());
    typeAndSettle(*model, timers, QStringLiteral("soup"));
    typeAndSettle(*model, timers, QStringLiteral("rain"));
    // A search that follows starts as the running one ends, before its line
    // is out of the way.
    ASSERT_TRUE(waitUntil([&] { return log.contains("✅ Found 1 topics for query: rain"); }));
    EXPECT_FALSE(model->isLoadingTopics());
    EXPECT_EQ(countLines(log, "✅ Found 1 topics for query: rain"), 1);
    // "soup" was searched only once, by the first search in this test.
    EXPECT_EQ(countLines(log, "✅ Found 1 topics for query: soup"), 1);
    EXPECT_EQ(topicNames(), QStringList{"Rainy weekend plans"});

    // Cleared while a search runs: page 1 follows it.
    typeAndSettle(*model, timers, QStringLiteral("soup"));
    ASSERT_TRUE(model->isLoadingTopics());
    typeAndSettle(*model, timers, QString());
    // There are two load lines: the initial page 1 and the one run after the interrupted search.
    ASSERT_TRUE(waitUntil([&] { return countLines(log, "✅ Loaded 2 topics") == 2; }));
    ASSERT_TRUE(waitForTopics());
    EXPECT_EQ(topicNames(), (QStringList{"A recipe for soup", "Rainy weekend plans"}));
}

TEST_F(HistoryTest, MessagesShowOldestFirstAndComeFromTheCacheAgain)
{
    QList<SeededMessage> longTalk;
    for (int i = 0; i < 60; ++i)
        longTalk.append({i % 2 ? QStringLiteral("model") : QStringLiteral("user"), QStringLiteral("message %1").arg(i), {}});
    const QString longTopic = seedTopic(QStringLiteral("A long talk"), longTalk);
    const QString emptyTopic = seedTopic(QStringLiteral("Nothing said"));
    const QString shortTopic = seedTopic(QStringLiteral("Short"), exchange({QStringLiteral("Hello")}));
    const QString unseenTopic = seedTopic(QStringLiteral("Unseen"), exchange({QStringLiteral("Hi")}));
    LogCapture log;
    makeModel();
    ASSERT_TRUE(waitForTopics());

    // The newest 50, oldest first.
    model->selectTopic(longTopic);
    EXPECT_EQ(model->selectedTopicId(), longTopic);
    EXPECT_TRUE(model->isLoadingMessages());
    ASSERT_TRUE(waitForMessages());
    QStringList list = contents();
    ASSERT_EQ(list.size(), 50);
    EXPECT_EQ(list.first(), "message 10");
    EXPECT_EQ(list.last(), "message 59");
    EXPECT_EQ(model->messages().first().role, ChatMessage::ChatRole::user);
    EXPECT_EQ(model->messages().at(1).role, ChatMessage::ChatRole::model);
    EXPECT_TRUE(log.contains("✅ Loaded 50 messages for topic " + longTopic + " (page 1/2)"));

    model->selectTopic(emptyTopic);
    ASSERT_TRUE(waitForMessages());
    EXPECT_TRUE(model->messages().isEmpty());
    // An empty page is cached too, so this topic is not loaded again.
    EXPECT_TRUE(model->hasCachedMessages(emptyTopic));

    // New messages on the backend do not show: the cache answers, silently.
    backend.server().context().chat.addMessage(shortTopic, QStringLiteral("user"), QStringLiteral("Later"), std::nullopt);
    model->selectTopic(shortTopic);
    ASSERT_TRUE(waitForMessages());
    EXPECT_EQ(contents(), (QStringList{"Hello", "Re Hello", "Later"}));
    backend.server().context().chat.addMessage(shortTopic, QStringLiteral("user"), QStringLiteral("Even later"), std::nullopt);
    backend.server().context().chat.addMessage(emptyTopic, QStringLiteral("user"), QStringLiteral("Now"), std::nullopt);
    // The messages added next arrive after each topic's cache was filled, so they must not appear.
    const int loaded = countLines(log, "✅ Loaded");
    for (const QString &topic : {longTopic, shortTopic, emptyTopic}) {
        model->selectTopic(topic);
        // A cached topic is shown at once, without entering the loading state.
        EXPECT_FALSE(model->isLoadingMessages()); // served at once
    }
    // The last selection, emptyTopic, still shows its cached empty page without "Now".
    EXPECT_TRUE(model->messages().isEmpty());
    model->selectTopic(shortTopic);
    EXPECT_EQ(contents(), (QStringList{"Hello", "Re Hello", "Later"}));
    // Loads run one after another: once a topic never shown has loaded, a
    // load the cache should have spared would have logged before it.
    model->selectTopic(unseenTopic);
    ASSERT_TRUE(waitUntil([&] { return log.contains("✅ Loaded 2 messages for topic " + unseenTopic); }));
    // Exactly one new load line shows that no cached topic was fetched again. Loads run in order,
    // so any extra load would have logged before this one.
    EXPECT_EQ(countLines(log, "✅ Loaded"), loaded + 1);
}

TEST_F(HistoryTest, AMessageLoadShowsOnlyWhileItsTopicIsSelected)
{
    const QString first = seedTopic(QStringLiteral("First"), exchange({QStringLiteral("one"), QStringLiteral("two")}));
    const QString second = seedTopic(QStringLiteral("Second"), exchange({QStringLiteral("three")}));
    makeModel();
    ASSERT_TRUE(waitForTopics());

    // Every list shown while the second topic is selected is its own.
    QStringList shownWhileSecond;
    // Records the list at every reset while the second topic is selected, to catch the first
    // topic's late page being shown.
    QObject::connect(model->messageList(), &QAbstractItemModel::modelReset, model, [&] {
        if (model->selectedTopicId() == second)
            shownWhileSecond.append(contents().join(QLatin1Char('|')));
    });
    model->selectTopic(first);
    ASSERT_TRUE(model->isLoadingMessages());
    // The selection changes at once. The first topic's page still arrives and is cached, but it is
    // not shown.
    model->selectTopic(second); // while the first topic's page is on its way
    EXPECT_EQ(model->selectedTopicId(), second);
    ASSERT_TRUE(waitUntil([&] { return contents() == QStringList{"three", "Re three"}; }));
    ASSERT_TRUE(waitForMessages());
    EXPECT_EQ(shownWhileSecond, QStringList{"three|Re three"});
    EXPECT_TRUE(model->hasCachedMessages(first));

    LogCapture log;
    model->selectTopic(first);
    // Served from the cache that the superseded load filled, so no load line is written.
    EXPECT_EQ(contents(), (QStringList{"one", "Re one", "two", "Re two"}));
    EXPECT_FALSE(log.contains("✅ Loaded"));
}

TEST_F(HistoryTest, DeletionMovesTheSelectionOnlyWhenItWasTheSelection)
{
    const QString oldest = seedTopic(QStringLiteral("Oldest"), exchange({QStringLiteral("a")}));
    const QString middle = seedTopic(QStringLiteral("Middle"), exchange({QStringLiteral("b")}));
    const QString newest = seedTopic(QStringLiteral("Newest"), exchange({QStringLiteral("c")}));
    LogCapture log;
    makeModel();
    ASSERT_TRUE(waitForTopics());
    model->selectTopic(newest);
    ASSERT_TRUE(waitForMessages());

    EXPECT_TRUE(awaitTask(model->deleteTopic(oldest)));
    EXPECT_EQ(topicNames(), (QStringList{"Newest", "Middle"}));
    // Deleting a topic that is not selected leaves the selection and its messages in place.
    EXPECT_EQ(model->selectedTopicId(), newest);
    EXPECT_EQ(contents(), (QStringList{"c", "Re c"}));
    EXPECT_TRUE(log.contains("✅ Deleted topic: " + oldest));

    EXPECT_TRUE(awaitTask(model->deleteTopic(newest)));
    EXPECT_EQ(topicNames(), QStringList{"Middle"});
    // Deleting the selected topic moves the selection to Middle, the only topic left, and drops
    // the deleted topic's cache.
    EXPECT_EQ(model->selectedTopicId(), middle);
    EXPECT_EQ(contents(), (QStringList{"b", "Re b"}));
    EXPECT_FALSE(model->hasCachedMessages(newest));

    // A failure keeps everything and says why.
    backend.setFault(QStringLiteral("DELETE /topics/*=500:1"));
    QSignalSpy failed(model, &ChatHistoryViewModel::deletionFailed);
    // There is no task to await here, so the test waits for the deletionFailed signal instead.
    model->startDeletingTopic(middle);
    ASSERT_TRUE(failed.wait());
    const QString reason = QStringLiteral("Failed to delete topic: The chat server answered with status 500.");
    EXPECT_EQ(failed.first().at(0).toString(), reason);
    EXPECT_EQ(model->errorMessage(), reason);
    EXPECT_TRUE(log.contains("❌ Error deleting topic: The chat server answered with status 500."));
    EXPECT_EQ(topicNames(), QStringList{"Middle"});
    EXPECT_EQ(model->selectedTopicId(), middle);

    // A topic gone already is a failure too.
    EXPECT_FALSE(awaitTask(model->deleteTopic(oldest)));
    EXPECT_TRUE(awaitTask(model->deleteTopic(middle)));
    EXPECT_FALSE(model->errorMessage());
    EXPECT_TRUE(model->topics().isEmpty());
    // Once the last topic is deleted, nothing is selected and no messages remain.
    EXPECT_FALSE(model->hasSelectedTopic());
    EXPECT_TRUE(model->messages().isEmpty());
}

TEST_F(HistoryTest, FailuresKeepWhatIsShownAndSayWhy)
{
    const QString topic = seedTopic(QStringLiteral("Rainy weekend plans"), exchange({QStringLiteral("rain")}));
    makeModel();
    ASSERT_TRUE(waitForTopics());
    model->selectTopic(topic);
    ASSERT_TRUE(waitForMessages());

    // Each failure is told to the part of the window it leaves stale.
    enum class Shown { topics, messages, neither };
    struct Case
    {
        QString fault;
        std::function<QCoro::Task<>()> action;
        QString error;
        QString line;
        Shown shown;
    };
    const QList<Case> cases = {
        {"GET /topics=500:1", [&] { return model->loadTopics(1); }, "Failed to load topics: ", "❌ Error loading topics: ",
         Shown::topics},
        {"GET /topics/search=500:1",
         [&] {
             model->setSearchQuery(QStringLiteral("rain"));
             return model->searchTopics();
         },
         "Failed to search topics: ", "❌ Error searching topics: ", Shown::topics},
        {"GET /messages/user/paginated=500:1", [&] { return model->loadMessages(topic, 2); }, "Failed to load messages: ",
         "❌ Error loading messages: ", Shown::messages},
        // The pane's alert tells this one.
        {"DELETE /topics/*=500:1", [&]() -> QCoro::Task<> { co_await model->deleteTopic(topic); },
         "Failed to delete topic: ", "❌ Error deleting topic: ", Shown::neither},
    };
    const QString status = QStringLiteral("The chat server answered with status 500.");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault.toStdString());
        LogCapture log;
        backend.setFault(c.fault);
        awaitTask(c.action());
        EXPECT_EQ(model->errorMessage(), c.error + status);
        EXPECT_TRUE(log.contains(c.line + status));
        EXPECT_EQ(model->topicsError(), c.shown == Shown::topics ? c.error + status : QString());
        EXPECT_EQ(model->messagesError(), c.shown == Shown::messages ? c.error + status : QString());
        // The lists shown before the failure remain, and neither loading flag is left set.
        EXPECT_EQ(topicNames(), QStringList{"Rainy weekend plans"});
        EXPECT_EQ(contents(), (QStringList{"rain", "Re rain"}));
        EXPECT_FALSE(model->isLoadingTopics());
        EXPECT_FALSE(model->isLoadingMessages());
        // The next operation of the kind starts without the old failure.
        model->setSearchQuery(QString());
        awaitTask(model->loadTopics(1));
        awaitTask(model->loadMessages(topic, 1));
        EXPECT_FALSE(model->errorMessage());
        EXPECT_EQ(model->topicsError(), QString());
        EXPECT_EQ(model->messagesError(), QString());
    }
}

// A topic whose messages could not be loaded shows none, not the last
// topic's, and says why until it loads or another is selected.
TEST_F(HistoryTest, ATopicThatCouldNotLoadShowsWhyInsteadOfAnotherTopicsMessages)
{
    const QString rain = seedTopic(QStringLiteral("Rain"), exchange({QStringLiteral("rain")}));
    const QString soup = seedTopic(QStringLiteral("Soup"), exchange({QStringLiteral("soup")}));
    makeModel();
    ASSERT_TRUE(waitForTopics());
    model->selectTopic(rain);
    ASSERT_TRUE(waitForMessages());

    backend.setFault(QStringLiteral("GET /messages/user/paginated=500:1"));
    QSignalSpy told(model, &ChatHistoryViewModel::messagesErrorChanged);
    model->selectTopic(soup);
    // The failed load ends with no messages, one messagesErrorChanged emission, no cache entry and
    // no topics error.
    ASSERT_TRUE(waitForMessages());
    const QString reason = QStringLiteral("Failed to load messages: The chat server answered with status 500.");
    EXPECT_EQ(model->messagesError(), reason);
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(model->selectedTopicId(), soup);
    EXPECT_TRUE(model->messages().isEmpty());
    EXPECT_FALSE(model->hasCachedMessages(soup));
    EXPECT_EQ(model->topicsError(), QString());

    // Another topic has nothing to say about it; back on the failed one, a
    // new load tries again.
    model->selectTopic(rain);
    // Selecting a topic that is cached clears the messages error.
    EXPECT_EQ(model->messagesError(), QString());
    EXPECT_EQ(contents(), (QStringList{"rain", "Re rain"}));
    // The failed topic has no cache entry, so selecting it again loads its messages anew, and this
    // time the load succeeds.
    model->selectTopic(soup);
    ASSERT_TRUE(waitForMessages());
    EXPECT_EQ(contents(), (QStringList{"soup", "Re soup"}));
    EXPECT_EQ(model->messagesError(), QString());
}

// Trying the topics again asks for what the search field shows.
TEST_F(HistoryTest, RetryingTopicsRepeatsTheSearchOrThePage)
{
    seedTopic(QStringLiteral("Rainy weekend plans"));
    seedTopic(QStringLiteral("A recipe for soup"));
    LogCapture log;
    makeModel();
    ASSERT_TRUE(waitForTopics());
    backend.setFault(QStringLiteral("GET /topics/search=500:1"));
    typeAndSettle(*model, timers, QStringLiteral("soup"));
    ASSERT_TRUE(waitUntil([&] { return !model->topicsError().isEmpty(); }));
    EXPECT_EQ(model->topicsError(), "Failed to search topics: The chat server answered with status 500.");
    // With a search query set, retrying repeats the search rather than loading a page.
    model->retryTopics();
    ASSERT_TRUE(waitForTopics());
    EXPECT_TRUE(log.contains("✅ Found 1 topics for query: soup"));
    EXPECT_EQ(topicNames(), QStringList{"A recipe for soup"});
    EXPECT_EQ(model->topicsError(), QString());

    backend.setFault(QStringLiteral("GET /topics=500:1"));
    typeAndSettle(*model, timers, QString());
    ASSERT_TRUE(waitUntil([&] { return !model->topicsError().isEmpty(); }));
    const int pages = countLines(log, "✅ Loaded 2 topics");
    // With the query empty, retrying reloads page 1, which adds one load line.
    model->retryTopics();
    ASSERT_TRUE(waitForTopics());
    EXPECT_EQ(countLines(log, "✅ Loaded 2 topics"), pages + 1);
    EXPECT_EQ(topicNames(), (QStringList{"A recipe for soup", "Rainy weekend plans"}));
}

// Replies the local backend never gives.
class ScriptedHistoryTest : public ChatFixture
{
protected:
    // Signs in against the scripted server, so the view model built in each test talks to it.
    void SetUp() override { signIn(server.baseURL(), QStringLiteral("u1"), QStringLiteral("token-1")); }

    ScriptedServer server;
    ManualMediaClock clock;
    // Initialised from clock, which is declared before it and so is constructed first.
    ManualMediaTimers timers{clock};
};

TEST_F(ScriptedHistoryTest, APageSizeOfZeroCountsNoPages)
{
    // The reply's limit is 0 while total is 45. The page count comes out as 0 and no error is
    // raised.
    server.reply("GET", "/topics?limit=20&offset=0&order=desc", 200,
                 R"({"items":[{"id":"t1","name":"Rain","created_at":"2025-03-04T10:15:30Z"}],"total":45,"limit":0,"offset":0})");
    LogCapture log;
    // Constructing the model alone starts the page-1 load against the scripted reply.
    ChatHistoryViewModel model;
    ASSERT_TRUE(waitUntil([&] { return !model.isLoadingTopics(); }));
    EXPECT_EQ(model.topics().size(), 1);
    EXPECT_EQ(model.totalTopicsPages(), 0);
    EXPECT_TRUE(log.contains("✅ Loaded 1 topics (page 1/0)"));
    EXPECT_FALSE(model.errorMessage());
}

// A page that was on its way when its topic was deleted does not bring the
// topic back into the cache.
TEST_F(ScriptedHistoryTest, ATopicDeletedWhileItsMessagesLoadStaysDeleted)
{
    const QString firstPage = QStringLiteral("/messages/user/paginated?currentPage=1&pageSize=50&topicId=");
    server.reply("GET", "/topics?limit=20&offset=0&order=desc", 200,
                 R"({"items":[{"id":"t1","name":"Rain","created_at":"2025-03-04T10:15:30Z"},)"
                 R"({"id":"t2","name":"Soup","created_at":"2025-03-03T10:15:30Z"}],"total":2,"limit":20,"offset":0})");
    for (const QString &topic : {QStringLiteral("t1"), QStringLiteral("t2")}) {
        server.reply("GET", firstPage + topic, 200,
                     QStringLiteral(R"({"messages":[{"id":7,"sender":"user","message":"Hi in %1","topic_id":"%1",)"
                                    R"("created_at":"2025-03-04T10:15:30Z"}],"page":1,"page_size":50,"total":1,"total_pages":1})")
                         .arg(topic)
                         .toUtf8());
    }
    server.reply("DELETE", "/topics/t1", 200, "{}");
    // Holding t1's page keeps its request pending until release, so the deletion happens in the
    // middle of the load.
    server.hold("GET", firstPage + "t1");
    LogCapture log;
    ChatHistoryViewModel model;
    ASSERT_TRUE(waitUntil([&] { return model.topics().size() == 2; }));

    model.selectTopic(QStringLiteral("t1"));
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    EXPECT_TRUE(awaitTask(model.deleteTopic(QStringLiteral("t1"))));
    // The selection moves to t2 at once. t2's request waits behind the held one because message
    // loads run in order.
    EXPECT_EQ(model.selectedTopicId(), "t2"); // loads once t1's page is in

    server.release();
    ASSERT_TRUE(waitUntil([&] { return log.contains("✅ Loaded 1 messages for topic t2"); }));
    EXPECT_TRUE(log.contains("✅ Loaded 1 messages for topic t1"));
    // t1's page arrives and is logged but not cached, because its topic is gone. The messages
    // shown are t2's.
    EXPECT_FALSE(model.hasCachedMessages(QStringLiteral("t1")));
    ASSERT_EQ(model.messages().size(), 1);
    EXPECT_EQ(model.messages().first().content, "Hi in t2");
}
