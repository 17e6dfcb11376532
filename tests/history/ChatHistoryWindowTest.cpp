#include "HistoryFixture.h"

#include "history/ChatHistoryWindowController.h"

#include "platform/Log.h"
#include "support/ViewSymbols.h"
#include "ui/MessageSnapshot.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QTest>

namespace {
QString renderPath(const QString &name)
{
    const QString folder = QStringLiteral(MURROWVANE_RENDER_DIR);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

// The backend's form of a moment some days and hours before now.
QString storedTime(int daysAgo, int hoursAgo = 0)
{
    return QDateTime::currentDateTimeUtc().addDays(-daysAgo).addSecs(-3600 * hoursAgo).toString(Qt::ISODateWithMs);
}

bool matches(QQuickItem *item, const QString &name, const QString &title)
{
    if (!item->isVisible())
        return false;
    if (!title.isEmpty())
        return item->property("title").toString() == title && item->objectName().isEmpty();
    const QObject *owner = item->parent();
    return item->objectName() == name || (owner && owner->inherits("QQuickPopup") && owner->objectName() == name);
}

// A visible item by its objectName (a popup by its own), or a button by
// its title.
QQuickItem *findItem(QQuickItem *root, const QString &name, const QString &title = {})
{
    if (!root)
        return nullptr;
    if (matches(root, name, title))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name, title))
            return found;
    }
    return nullptr;
}

// The chat-history window of a signed-in user against the local backend,
// on the test display.
class ChatHistoryWindowTest : public HistoryTest
{
protected:
    void TearDown() override
    {
        controller.reset();
        MessageSnapshot::applyAppearance(false);
        HistoryTest::TearDown();
    }

    ChatHistoryWindow *open()
    {
        controller = std::make_unique<ChatHistoryWindowController>();
        model = controller->viewModel();
        controller->showWindow();
        ChatHistoryWindow *window = controller->window();
        EXPECT_TRUE(waitUntil([&] { return window->isExposed(); }));
        EXPECT_TRUE(waitForTopics());
        return window;
    }

    QQuickItem *item(const QString &name, const QString &title = {})
    {
        QQuickItem *found = nullptr;
        waitUntil([&] { return (found = findItem(controller->window()->contentItem(), name, title)) != nullptr; }, 3s);
        EXPECT_TRUE(found) << (name + title).toStdString();
        return found;
    }

    bool shows(const QString &name) { return findItem(controller->window()->contentItem(), name) != nullptr; }

    void click(QQuickItem *target)
    {
        ASSERT_TRUE(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(controller->window(), Qt::LeftButton, {}, centre.toPoint());
        processEventsFor(50ms);
    }

    QObject *popup(const QString &name) { return controller->window()->rootObject()->findChild<QObject *>(name); }

    // An alert that is closing still takes the clicks until it is gone.
    bool closed(const QString &name)
    {
        return waitUntil([&] { return !popup(name)->property("visible").toBool(); });
    }

    QImage render(const QString &name)
    {
        processEventsFor(450ms); // the scroll to the last message and the alerts' transitions
        const QImage image = controller->window()->grabWindow();
        EXPECT_TRUE(image.save(renderPath(name)));
        return image;
    }

    std::unique_ptr<ChatHistoryWindowController> controller;
};

TEST(ChatHistoryViewsTest, EverySymbolTheViewsNameIsInTheIconSet)
{
    EXPECT_GE(expectSymbolsInIconSet(QStringLiteral(":/Murrowvane/History")), 10);
}

TEST_F(ChatHistoryWindowTest, TheWindowKeepsItsStateWhenClosedAndShown)
{
    seedTopic(QStringLiteral("Rainy weekend plans"), exchange({QStringLiteral("Any ideas?")}));
    const QString soup = seedTopic(QStringLiteral("A recipe for soup"), exchange({QStringLiteral("Something warm")}));
    controller = std::make_unique<ChatHistoryWindowController>();
    ChatHistoryWindow *window = controller->window();
    EXPECT_FALSE(window->isVisible()); // the caller shows it
    EXPECT_EQ(window->title(), "Chat History");
    EXPECT_EQ(window->identifier(), "chat-history-window");
    EXPECT_EQ(window->size(), QSize(1200, 800));
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    controller.reset();

    open();
    EXPECT_TRUE(shows(QStringLiteral("selectionPlaceholder")));
    EXPECT_FALSE(shows(QStringLiteral("topicsEmptyState")));
    click(item(QStringLiteral("topic-") + soup));
    ASSERT_TRUE(waitForMessages());
    EXPECT_FALSE(shows(QStringLiteral("selectionPlaceholder")));
    EXPECT_EQ(item(QStringLiteral("topicTitle"))->property("text").toString(), "A recipe for soup");
    EXPECT_EQ(item(QStringLiteral("messageCount"))->property("text").toString(), "2 messages");
    EXPECT_TRUE(shows(QStringLiteral("message-1")));

    // The clear button shows while there is search text.
    EXPECT_FALSE(shows(QStringLiteral("clearSearchButton")));
    model->setSearchQuery(QStringLiteral("s"));
    click(item(QStringLiteral("clearSearchButton")));
    EXPECT_EQ(model->searchQuery(), "");
    EXPECT_FALSE(shows(QStringLiteral("clearSearchButton")));

    LogCapture log;
    controller->window()->close();
    EXPECT_TRUE(log.contains("🔄 ChatHistoryWindow closing"));
    EXPECT_FALSE(controller->window()->isVisible());
    controller->showWindow();
    ASSERT_TRUE(waitUntil([&] { return controller->window()->isExposed(); }));
    EXPECT_EQ(item(QStringLiteral("topicTitle"))->property("text").toString(), "A recipe for soup");
    processEventsFor(50ms);
    EXPECT_FALSE(log.contains("✅ Loaded"));
}

TEST_F(ChatHistoryWindowTest, DeletingATopicAsksFirstAndShowsAFailure)
{
    seedTopic(QStringLiteral("Rainy weekend plans"), exchange({QStringLiteral("Any ideas?")}));
    const QString soup = seedTopic(QStringLiteral("A recipe for soup"), exchange({QStringLiteral("Something warm")}));
    open();
    click(item(QStringLiteral("topic-") + soup));
    ASSERT_TRUE(waitForMessages());

    click(item(QStringLiteral("deleteTopicButton")));
    ASSERT_TRUE(item(QStringLiteral("deleteConfirmation")));
    EXPECT_EQ(popup(QStringLiteral("deleteConfirmation"))->property("message").toString(),
              "Are you sure you want to delete 'A recipe for soup'? This action cannot be undone and will delete all "
              "messages in this topic.");
    click(item({}, QStringLiteral("Cancel")));
    ASSERT_TRUE(closed(QStringLiteral("deleteConfirmation")));
    processEventsFor(100ms);
    EXPECT_EQ(model->topics().size(), 2);

    backend.setFault(QStringLiteral("DELETE /topics/*=500:1"));
    click(item(QStringLiteral("deleteTopicButton")));
    click(item({}, QStringLiteral("Delete")));
    ASSERT_TRUE(item(QStringLiteral("errorAlert")));
    EXPECT_EQ(popup(QStringLiteral("errorAlert"))->property("message").toString(),
              "Failed to delete topic: The chat server answered with status 500.");
    render(QStringLiteral("history-delete-failed"));
    click(item({}, QStringLiteral("OK")));
    ASSERT_TRUE(closed(QStringLiteral("errorAlert")));
    EXPECT_EQ(model->topics().size(), 2);

    // Delete is the alert's default button: Return answers with it.
    click(item(QStringLiteral("deleteTopicButton")));
    ASSERT_TRUE(item(QStringLiteral("deleteConfirmation")));
    QTest::keyClick(controller->window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return model->topics().size() == 1; }));
    ASSERT_TRUE(waitForMessages());
    EXPECT_EQ(item(QStringLiteral("topicTitle"))->property("text").toString(), "Rainy weekend plans");
}

// An unreachable backend is not an empty history.
TEST_F(ChatHistoryWindowTest, AListThatCannotLoadSaysWhyAndRefreshes)
{
    seedTopic(QStringLiteral("Rainy weekend plans"), exchange({QStringLiteral("Any ideas?")}));
    backend.setFault(QStringLiteral("GET /topics*=500:1"));
    open();
    QQuickItem *detail = item(QStringLiteral("topicsEmptyDetail"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->property("text").toString(), "Failed to load topics: The chat server answered with status 500.");
    render(QStringLiteral("history-topics-unavailable"));

    click(item(QStringLiteral("refreshButton")));
    ASSERT_TRUE(waitUntil([&] { return model->topics().size() == 1; }));
    EXPECT_FALSE(shows(QStringLiteral("topicsEmptyState")));
}

TEST_F(ChatHistoryWindowTest, AGrowingListEndsAtItsLastMessage)
{
    QStringList texts;
    for (int i = 0; i < 30; ++i)
        texts.append(QStringLiteral("Question %1").arg(i));
    const QString longTalk = seedTopic(QStringLiteral("A long talk"), exchange(texts));
    const QString shortTalk = seedTopic(QStringLiteral("A short talk"), exchange({QStringLiteral("Hi")}));
    open();
    QQuickItem *list = nullptr;
    for (const QString &topic : {longTalk, shortTalk, longTalk}) {
        click(item(QStringLiteral("topic-") + topic));
        ASSERT_TRUE(waitForMessages());
        list = item(QStringLiteral("messageList"));
        ASSERT_TRUE(list);
    }
    EXPECT_EQ(model->messages().size(), 50);
    ASSERT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }, 2s));
    EXPECT_TRUE(shows(QStringLiteral("message-49")));
    EXPECT_FALSE(shows(QStringLiteral("message-0")));
}

TEST_F(ChatHistoryWindowTest, RendersConversationsInLightAndDark)
{
    const QString reply = QStringLiteral(
        "A few ideas for a **rainy weekend** at home:\n\n"
        "1. Bake bread and let the kitchen smell of it all afternoon.\n"
        "2. Start a jigsaw puzzle with a thousand pieces and leave it on the table.\n"
        "3. Read the book you keep meaning to finish, with a pot of tea nearby.\n\n"
        "```python\nfor idea in ideas:\n    print(idea)\n```");
    const QString hiking = seedTopic(QStringLiteral("Weekend hiking plans in the mountains near the lake with friends"),
                                     {{"user", "Where could we hike this weekend?", storedTime(1, 2)},
                                      {"model", "Sure! The ridge trail is lovely in spring.", storedTime(1, 1)},
                                      {"user", "And if it rains?\nKeep `*stars*` as typed, and this line long enough to wrap once it reaches "
                                               "the far side of the pane, well past where the bubble has to stop.",
                                       storedTime(0)},
                                      {"model", reply, storedTime(0)}},
                                     storedTime(1));
    seedTopic(QStringLiteral("A recipe for soup"), exchange({QStringLiteral("Something warm")}), storedTime(0, 1));
    seedTopic(QStringLiteral("Learning Spanish"), exchange({QStringLiteral("Hola")}), storedTime(0));
    const QString quiet = seedTopic(QStringLiteral("Nothing said yet"), {}, storedTime(9));
    open();
    click(item(QStringLiteral("topic-") + hiking));
    ASSERT_TRUE(waitForMessages());
    const QImage light = render(QStringLiteral("history-light"));

    // The model's long reply stops 68 points short of the far side; the
    // short one is only as wide as its text; the user's sit on the right.
    QQuickItem *list = item(QStringLiteral("messageList"));
    ASSERT_TRUE(list);
    const qreal far = list->width() - 16;
    QList<QRectF> modelBubbles;
    QList<QRectF> userBubbles;
    for (int row = 0; row < 4; ++row) {
        QQuickItem *entry = item(QStringLiteral("message-%1").arg(row));
        ASSERT_TRUE(entry);
        for (const QString &name : {QStringLiteral("modelBubble"), QStringLiteral("userBubble")}) {
            if (QQuickItem *bubble = findItem(entry, name)) {
                const QRectF rect = bubble->mapRectToItem(list, QRectF(0, 0, bubble->width(), bubble->height()));
                (name == QLatin1String("userBubble") ? userBubbles : modelBubbles).append(rect);
            }
        }
    }
    ASSERT_EQ(modelBubbles.size(), 2);
    ASSERT_EQ(userBubbles.size(), 2);
    EXPECT_LT(modelBubbles.at(0).width(), 360);
    EXPECT_LE(modelBubbles.at(1).right(), far - 68 + 0.5);
    EXPECT_GT(modelBubbles.at(1).right(), far - 68 - 1);
    EXPECT_NEAR(modelBubbles.at(0).left(), 16, 0.5);
    for (const QRectF &rect : userBubbles)
        EXPECT_NEAR(rect.right(), far, 0.5);
    // The user's bubble is the accent colour.
    const QPointF inside =
        list->mapToScene(userBubbles.at(1).topLeft() + QPointF(8, userBubbles.at(1).height() / 2));
    const QColor accent = light.pixelColor(inside.toPoint());
    EXPECT_GT(accent.blue(), 200);
    EXPECT_LT(accent.red(), 60);

    MessageSnapshot::applyAppearance(true);
    const QImage dark = render(QStringLiteral("history-dark"));
    EXPECT_LT(qGray(dark.pixel(dark.width() - 200, 10)), 60); // the pane's header

    click(item(QStringLiteral("topic-") + quiet));
    ASSERT_TRUE(waitForMessages());
    EXPECT_TRUE(shows(QStringLiteral("messagesEmptyState")));
    EXPECT_FALSE(shows(QStringLiteral("messageList")));
    render(QStringLiteral("history-dark-empty-topic"));

    MessageSnapshot::applyAppearance(false);
    model->setSearchQuery(QStringLiteral("zebra"));
    timers.advance(ChatHistoryViewModel::searchDebounceSeconds);
    ASSERT_TRUE(waitForTopics());
    EXPECT_TRUE(shows(QStringLiteral("topicsEmptyState")));
    render(QStringLiteral("history-light-no-topics"));
}
} // namespace
