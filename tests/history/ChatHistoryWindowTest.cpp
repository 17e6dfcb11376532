/*
 * Drives the chat-history window through its controller against the local backend. Tests find QML
 * items by objectName or button title, click their centres, and wait for the view model's loads to
 * finish before checking text, popups and layout. Topics are seeded straight into the backend's
 * store, and injected faults exercise the failure states and retries. Before saving a frame to the
 * render folder, render waits until no scroll or popup transition is under way and a new frame has
 * been swapped, so images and pixel checks see the final state. The fixture owns the controller,
 * and TearDown drops it before restoring the light appearance.
 */
#include "HistoryFixture.h"

#include "history/ChatHistoryWindowController.h"

#include "platform/Log.h"
#include "support/ViewSymbols.h"
#include "ui/MessageSnapshot.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {
// Creates the folder from MURROWVANE_RENDER_DIR on every call (mkpath also succeeds when it
// already exists) and appends ".png", so "history-light" becomes history-light.png inside it.
QString renderPath(const QString &name)
{
    const QString folder = QStringLiteral(MURROWVANE_RENDER_DIR);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

// The backend's form of a moment some days and hours before now.
QString storedTime(int daysAgo, int hoursAgo = 0)
{
    // Subtracts whole days, then 3600 seconds per hour, from the current UTC time: storedTime(1,
    // 2) is 26 hours ago. A UTC time in ISODateWithMs carries milliseconds and a trailing Z.
    return QDateTime::currentDateTimeUtc().addDays(-daysAgo).addSecs(-3600 * hoursAgo).toString(Qt::ISODateWithMs);
}

// Hidden items never match. With a title, only an unnamed item whose title property equals it
// matches. Without one, the item's own objectName matches, or the name of a parent QQuickPopup
// does, which is how a popup's content item is found under the popup's name.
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
    // isVisible reports effective visibility, so descendants of a hidden item can never match,
    // although the walk still visits them.
    if (!root)
        return nullptr;
    if (matches(root, name, title))
        return root;
    // Depth-first in child order; the first match wins, so an earlier visible item with the same
    // name hides a later one.
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name, title))
            return found;
    }
    return nullptr;
}

// The visible text items below root whose text holds needle.
QList<QQuickItem *> textItems(QQuickItem *root, const QString &needle)
{
    QList<QQuickItem *> found;
    // Unlike findItem, this prunes hidden subtrees outright and collects every match instead of
    // the first.
    if (!root || !root->isVisible())
        return found;
    // Only Text and TextEdit items count; other items that hold text, such as popups or buttons,
    // are reached only through the text items below them.
    if ((root->inherits("QQuickText") || root->inherits("QQuickTextEdit"))
        && root->property("text").toString().contains(needle))
        found.append(root);
    for (QQuickItem *child : root->childItems())
        found += textItems(child, needle);
    return found;
}

// The item draws its text as typed: as wide and in as many lines as the
// same text laid out as plain text by an item of its kind.
void expectDrawnAsTyped(QQuickItem *text)
{
    // Builds a plain-text twin of the same kind in the item's own engine and copies its layout
    // inputs. If the item rendered markup, e.g. "<b>Bold</b>" drawn as a bold "Bold", its width or
    // line count would differ from the twin laying out the raw tags.
    const bool isEdit = text->inherits("QQuickTextEdit");
    QQmlComponent component(qmlEngine(text));
    component.setData(isEdit ? "import QtQuick\nTextEdit { textFormat: TextEdit.PlainText }"
                             : "import QtQuick\nText { textFormat: Text.PlainText }",
                      QUrl());
    // create() is given no parent here, so the unique_ptr owns the twin and deletes it when the
    // check ends.
    std::unique_ptr<QObject> plain(component.create());
    ASSERT_TRUE(plain) << component.errorString().toStdString();
    QStringList copied{"font", "wrapMode", "width", "text"};
    // elide and maximumLineCount exist only on Text, so a TextEdit gets only the four shared
    // properties.
    if (!isEdit)
        copied << "elide" << "maximumLineCount";
    for (const QString &property : copied)
        plain->setProperty(property.toLatin1().constData(), text->property(property.toLatin1().constData()));
    // A half-point tolerance absorbs sub-pixel rounding between the two layouts; the line count
    // must match exactly.
    EXPECT_NEAR(text->property("contentWidth").toReal(), plain->property("contentWidth").toReal(), 0.5);
    EXPECT_EQ(text->property("lineCount").toInt(), plain->property("lineCount").toInt());
}

// The chat-history window of a signed-in user against the local backend,
// on the test display.
class ChatHistoryWindowTest : public HistoryTest
{
protected:
    void TearDown() override
    {
        // The window and its view model go first, while the backend is still up; then the
        // appearance returns to light so a dark test does not carry over into the next.
        controller.reset();
        MessageSnapshot::applyAppearance(false);
        HistoryTest::TearDown();
    }

    ChatHistoryWindow *open()
    {
        // A new controller per call. The fixture's model then points at this window's view model,
        // so waitForTopics, waitForMessages and the tests read the model the window shows.
        controller = std::make_unique<ChatHistoryWindowController>();
        model = controller->viewModel();
        controller->showWindow();
        ChatHistoryWindow *window = controller->window();
        // EXPECT rather than ASSERT, so open still returns the window if it never appears and the
        // test goes on to fail at its own checks.
        EXPECT_TRUE(waitUntil([&] { return window->isExposed(); }));
        EXPECT_TRUE(waitForTopics());
        return window;
    }

    QQuickItem *item(const QString &name, const QString &title = {})
    {
        QQuickItem *found = nullptr;
        // Polls until the item appears. After the wait times out it returns nullptr and records a
        // failure naming what was sought; click then stops the test on that null.
        waitUntil([&] { return (found = findItem(controller->window()->contentItem(), name, title)) != nullptr; });
        EXPECT_TRUE(found) << (name + title).toStdString();
        return found;
    }

    // Looks once without waiting, so it suits checks that something is absent, or present after a
    // wait has already happened.
    bool shows(const QString &name) { return findItem(controller->window()->contentItem(), name) != nullptr; }

    void click(QQuickItem *target)
    {
        ASSERT_TRUE(target);
        // Item coordinates are mapped to the scene because QTest sends the press and release to
        // the window at window positions.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(controller->window(), Qt::LeftButton, {}, centre.toPoint());
        // Runs the event loop briefly so handlers, bindings and any popup opening react to the
        // click before the next lookup.
        processEventsFor(50ms);
    }

    // Searches the whole object tree under the root by objectName and finds a popup itself, hidden
    // or not, where item() only finds visible items.
    QObject *popup(const QString &name) { return controller->window()->rootObject()->findChild<QObject *>(name); }

    // An alert that is closing still takes the clicks until it is gone.
    bool closed(const QString &name)
    {
        // Waits for visible to drop; an alert still closing would otherwise take the next click
        // aimed at the window.
        return waitUntil([&] { return !popup(name)->property("visible").toBool(); });
    }

    // Nothing moves: no scroll to the last message is due or under way, and
    // every alert has finished opening or closing.
    bool settled()
    {
        QQuickView *window = controller->window();
        // An absent pane counts as not scrolling.
        if (QQuickItem *pane = findItem(window->contentItem(), QStringLiteral("topicMessages"));
            pane && pane->property("isScrolling").toBool())
            return false;
        // A popup in transition has visible and opened disagreeing: visible turns true before
        // opened while opening and stays true after opened clears while closing.
        const QList<QObject *> objects = window->rootObject()->findChildren<QObject *>();
        return std::none_of(objects.cbegin(), objects.cend(), [](const QObject *object) {
            return object->inherits("QQuickPopup")
                && object->property("visible").toBool() != object->property("opened").toBool();
        });
    }

    // The window as drawn once it has settled and a frame of that state is
    // on the screen.
    QImage render(const QString &name)
    {
        ChatHistoryWindow *window = controller->window();
        // Waiting for settled first means the requested frame shows the final layout rather than a
        // mid-animation one.
        EXPECT_TRUE(waitUntil([&] { return settled(); }));
        int frames = 0;
        QObject context;
        // frameSwapped may come from the render thread. The queued connection delivers the count
        // in context's thread, and destroying context at return disconnects the lambda before the
        // local frames goes out of scope.
        QObject::connect(window, &QQuickWindow::frameSwapped, &context, [&] { ++frames; }, Qt::QueuedConnection);
        // Requests a fresh frame so at least one swap follows the settled state, even if nothing
        // else is redrawing.
        window->update();
        EXPECT_TRUE(waitUntil([&] { return frames > 0; }));
        const QImage image = window->grabWindow();
        EXPECT_TRUE(image.save(renderPath(name)));
        return image;
    }

    // Owned by the fixture so TearDown can destroy the window before the backend it talks to.
    std::unique_ptr<ChatHistoryWindowController> controller;
};

TEST(ChatHistoryViewsTest, EverySymbolTheViewsNameIsInTheIconSet)
{
    // The result must be at least 10, so a lookup that checked almost nothing would fail.
    EXPECT_GE(expectSymbolsInIconSet(QStringLiteral(":/Murrowvane/History")), 10);
}

TEST_F(ChatHistoryWindowTest, TheWindowKeepsItsStateWhenClosedAndShown)
{
    const QString rainy = seedTopic(QStringLiteral("Rainy weekend plans"), exchange({QStringLiteral("Any ideas?")}));
    const QString soup = seedTopic(QStringLiteral("A recipe for soup"), exchange({QStringLiteral("Something warm")}));
    // A controller made but not shown, used to check the window's initial properties.
    controller = std::make_unique<ChatHistoryWindowController>();
    ChatHistoryWindow *window = controller->window();
    EXPECT_FALSE(window->isVisible()); // the caller shows it
    EXPECT_EQ(window->title(), "Chat History");
    EXPECT_EQ(window->identifier(), "chat-history-window");
    EXPECT_EQ(window->size(), QSize(1200, 800));
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    // Discarded so open() starts from a fresh controller and view model.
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
    // Set on the model directly; the clear button appears for any non-empty query, here one
    // letter.
    model->setSearchQuery(QStringLiteral("s"));
    click(item(QStringLiteral("clearSearchButton")));
    EXPECT_EQ(model->searchQuery(), "");
    EXPECT_FALSE(shows(QStringLiteral("clearSearchButton")));

    // Capture starts before close, so the closing line and every "Loaded" line from then on are
    // counted.
    LogCapture log;
    controller->window()->close();
    EXPECT_TRUE(log.contains("🔄 ChatHistoryWindow closing"));
    EXPECT_FALSE(controller->window()->isVisible());
    // Shows the same controller's window again, not a new one; the selected topic must still be on
    // screen.
    controller->showWindow();
    ASSERT_TRUE(waitUntil([&] { return controller->window()->isExposed(); }));
    EXPECT_EQ(item(QStringLiteral("topicTitle"))->property("text").toString(), "A recipe for soup");

    // Nothing reloads. Loads of one kind run one after another: once the
    // other topic's messages and a search are in, a reload that showing
    // the window started would have logged before them.
    click(item(QStringLiteral("topic-") + rainy));
    ASSERT_TRUE(waitUntil([&] { return log.contains("✅ Loaded 2 messages for topic " + rainy); }));
    model->setSearchQuery(QStringLiteral("soup"));
    // The search runs on the manual timers; advancing them by the debounce period fires it without
    // waiting in real time.
    timers.advance(ChatHistoryViewModel::searchDebounceSeconds);
    ASSERT_TRUE(waitUntil([&] { return log.contains("✅ Found 1 topics for query: soup"); }));
    // Exactly one "Loaded" line, the one for rainy, since the capture began.
    EXPECT_EQ(log.count("✅ Loaded"), 1);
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
    // Cancel sends nothing: the one failure the backend holds in store is
    // met by the Delete that follows, and both topics stay.
    backend.setFault(QStringLiteral("DELETE /topics/*=500:1"));
    // item({}, title) matches an unnamed visible item by its title, here the alert's button.
    click(item({}, QStringLiteral("Cancel")));
    // Waits for the alert to close fully, or the next click on the delete button would land on the
    // closing alert.
    ASSERT_TRUE(closed(QStringLiteral("deleteConfirmation")));
    click(item(QStringLiteral("deleteTopicButton")));
    click(item({}, QStringLiteral("Delete")));
    ASSERT_TRUE(item(QStringLiteral("errorAlert")));
    EXPECT_EQ(popup(QStringLiteral("errorAlert"))->property("message").toString(),
              "Failed to delete topic: The chat server answered with status 500.");
    // Captures the error alert over the window.
    render(QStringLiteral("history-delete-failed"));
    click(item({}, QStringLiteral("OK")));
    ASSERT_TRUE(closed(QStringLiteral("errorAlert")));
    // Both the view model and the backend's store still hold the two topics after the failed
    // delete.
    EXPECT_EQ(model->topics().size(), 2);
    EXPECT_EQ(backend.server().context().chat.topicCount(user.id), 2);

    // Delete is the alert's default button: Return answers with it.
    click(item(QStringLiteral("deleteTopicButton")));
    ASSERT_TRUE(item(QStringLiteral("deleteConfirmation")));
    // The key goes to the window with no button focused by the test.
    QTest::keyClick(controller->window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return model->topics().size() == 1; }));
    // After the delete, the window loads messages for a topic again, and the title shows that the
    // remaining topic became the selection.
    ASSERT_TRUE(waitForMessages());
    EXPECT_EQ(item(QStringLiteral("topicTitle"))->property("text").toString(), "Rainy weekend plans");
}

// An unreachable backend is not an empty history.
TEST_F(ChatHistoryWindowTest, AListThatCannotLoadSaysWhyAndTriesAgain)
{
    seedTopic(QStringLiteral("Rainy weekend plans"), exchange({QStringLiteral("Any ideas?")}));
    // The fault is set before open, so the first topic load is the one that fails.
    backend.setFault(QStringLiteral("GET /topics*=500:1"));
    open();
    QQuickItem *title = item(QStringLiteral("topicsEmptyTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), "Topics unavailable");
    EXPECT_EQ(item(QStringLiteral("topicsEmptyDetail"))->property("text").toString(),
              "Failed to load topics: The chat server answered with status 500.");
    render(QStringLiteral("history-topics-unavailable"));

    // The retry reloads through the view model; the one stored failure is already spent, so this
    // load succeeds.
    click(item(QStringLiteral("topicsRetryButton")));
    ASSERT_TRUE(waitUntil([&] { return model->topics().size() == 1; }));
    ASSERT_TRUE(waitForTopics());
    EXPECT_FALSE(shows(QStringLiteral("topicsEmptyState")));
    EXPECT_TRUE(shows(QStringLiteral("topicList")));

    // An empty history is not a failure.
    awaitTask(model->deleteTopic(model->topics().first().id));
    EXPECT_EQ(item(QStringLiteral("topicsEmptyTitle"))->property("text").toString(), "No topics");
    EXPECT_FALSE(shows(QStringLiteral("topicsRetryButton")));
}

// A refresh that fails keeps the topics it had and says so above them.
TEST_F(ChatHistoryWindowTest, ARefreshThatFailsSaysSoAboveTheTopicsItKept)
{
    const QString rainy = seedTopic(QStringLiteral("Rainy weekend plans"), exchange({QStringLiteral("Any ideas?")}));
    open();
    ASSERT_TRUE(item(QStringLiteral("topic-") + rainy));
    EXPECT_FALSE(shows(QStringLiteral("topicsErrorBanner")));

    // Set after the first load succeeded; only the refresh meets the failure.
    backend.setFault(QStringLiteral("GET /topics=500:1"));
    click(item(QStringLiteral("refreshButton")));
    QQuickItem *reason = item(QStringLiteral("topicsErrorText"));
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->property("text").toString(), "Failed to load topics: The chat server answered with status 500.");
    // The row loaded before the failure is still shown under the banner.
    EXPECT_TRUE(shows(QStringLiteral("topic-") + rainy));
    render(QStringLiteral("history-refresh-failed"));

    // A topic added after the failure can appear only if the banner's retry really reloads from
    // the backend.
    const QString soup = seedTopic(QStringLiteral("A recipe for soup"), exchange({QStringLiteral("Something warm")}));
    click(item(QStringLiteral("topicsBannerRetryButton")));
    ASSERT_TRUE(item(QStringLiteral("topic-") + soup));
    EXPECT_FALSE(shows(QStringLiteral("topicsErrorBanner")));
}

// A topic whose messages could not be loaded is not an empty topic.
TEST_F(ChatHistoryWindowTest, MessagesThatCannotLoadSayWhyAndTryAgain)
{
    const QString rainy = seedTopic(QStringLiteral("Rainy weekend plans"), exchange({QStringLiteral("Any ideas?")}));
    open();
    // Set after open, so the topic list loads and only the message fetch for the clicked topic
    // fails.
    backend.setFault(QStringLiteral("GET /messages/user/paginated=500:1"));
    click(item(QStringLiteral("topic-") + rainy));
    ASSERT_TRUE(waitForMessages());
    EXPECT_EQ(item(QStringLiteral("messagesEmptyTitle"))->property("text").toString(), "Messages unavailable");
    EXPECT_EQ(item(QStringLiteral("messagesEmptyDetail"))->property("text").toString(),
              "Failed to load messages: The chat server answered with status 500.");
    EXPECT_FALSE(shows(QStringLiteral("messageCount"))); // not "0 messages"
    render(QStringLiteral("history-messages-unavailable"));

    // The retry fetches the same topic again; both seeded messages then show.
    click(item(QStringLiteral("messagesRetryButton")));
    ASSERT_TRUE(item(QStringLiteral("message-1")));
    EXPECT_EQ(item(QStringLiteral("messageCount"))->property("text").toString(), "2 messages");
    EXPECT_FALSE(shows(QStringLiteral("messagesEmptyState")));
}

// Names and the user's words come from the backend: markup in them is text.
TEST_F(ChatHistoryWindowTest, MarkupFromTheBackendShowsAsTyped)
{
    const QString name = QStringLiteral("<b>Bold</b> plans <img src=\"x.png\">");
    // seedTopic names the topic from its first argument, so the topic name carries markup too.
    const QString topic = seedTopic(name, {{"user", "<b>Hi</b> <img src=\"y.png\"> there", {}}, {"model", "Hello", {}}});
    open();
    click(item(QStringLiteral("topic-") + topic));
    ASSERT_TRUE(waitForMessages());
    click(item(QStringLiteral("deleteTopicButton")));
    ASSERT_TRUE(item(QStringLiteral("deleteConfirmation")));
    // The alert must have finished opening, or its text item may not yet count as visible to
    // textItems.
    ASSERT_TRUE(waitUntil([&] { return settled(); }));

    // The row, the pane's title, the user's bubble and the delete question.
    const QList<QQuickItem *> texts = textItems(controller->window()->contentItem(), QStringLiteral("<b>"));
    EXPECT_EQ(texts.size(), 4);
    for (QQuickItem *text : texts) {
        SCOPED_TRACE(text->property("text").toString().toStdString());
        expectDrawnAsTyped(text);
    }
    render(QStringLiteral("history-markup"));
}

TEST_F(ChatHistoryWindowTest, AGrowingListEndsAtItsLastMessage)
{
    QStringList texts;
    // exchange turns 30 questions into 60 stored messages, a user message and a model reply for
    // each.
    for (int i = 0; i < 30; ++i)
        texts.append(QStringLiteral("Question %1").arg(i));
    const QString longTalk = seedTopic(QStringLiteral("A long talk"), exchange(texts));
    const QString shortTalk = seedTopic(QStringLiteral("A short talk"), exchange({QStringLiteral("Hi")}));
    open();
    QQuickItem *list = nullptr;
    // Long, then short, then long again, so the list is reused after showing a short topic and
    // must still end at the bottom.
    for (const QString &topic : {longTalk, shortTalk, longTalk}) {
        click(item(QStringLiteral("topic-") + topic));
        ASSERT_TRUE(waitForMessages());
        list = item(QStringLiteral("messageList"));
        ASSERT_TRUE(list);
    }
    // The model holds 50 of the 60 stored messages, rows 0 to 49.
    EXPECT_EQ(model->messages().size(), 50);
    // atYEnd is polled because the scroll to the last row may still be running after the load.
    ASSERT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));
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
    // The topic is dated a day ago and its messages in order, 26 hours ago, 25 hours ago, then now
    // twice. The other topics are newer or older, so it is neither first nor last in the list.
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
    // A topic with no messages, dated nine days ago.
    const QString quiet = seedTopic(QStringLiteral("Nothing said yet"), {}, storedTime(9));
    open();
    click(item(QStringLiteral("topic-") + hiking));
    ASSERT_TRUE(waitForMessages());
    const QImage light = render(QStringLiteral("history-light"));

    // The model's long reply stops 68 points short of the far side; the
    // short one is only as wide as its text; the user's sit on the right.
    QQuickItem *list = item(QStringLiteral("messageList"));
    ASSERT_TRUE(list);
    // The bubbles keep a 16-point margin on the right; the model's left edge is checked against
    // the same 16 below.
    const qreal far = list->width() - 16;
    QList<QRectF> modelBubbles;
    QList<QRectF> userBubbles;
    // The four seeded messages are rows 0 to 3; each holds exactly one bubble, of the model or the
    // user.
    for (int row = 0; row < 4; ++row) {
        QQuickItem *entry = item(QStringLiteral("message-%1").arg(row));
        ASSERT_TRUE(entry);
        for (const QString &name : {QStringLiteral("modelBubble"), QStringLiteral("userBubble")}) {
            if (QQuickItem *bubble = findItem(entry, name)) {
                // Mapped into the list's coordinates so edges compare with the list's width and
                // margins.
                const QRectF rect = bubble->mapRectToItem(list, QRectF(0, 0, bubble->width(), bubble->height()));
                (name == QLatin1String("userBubble") ? userBubbles : modelBubbles).append(rect);
            }
        }
    }
    ASSERT_EQ(modelBubbles.size(), 2);
    ASSERT_EQ(userBubbles.size(), 2);
    // The short model reply's bubble stays narrower than 360, showing it is sized to its text.
    EXPECT_LT(modelBubbles.at(0).width(), 360);
    // With a list 800 wide, far is 784 and the right edge must lie above 715 and at most 716.5.
    EXPECT_LE(modelBubbles.at(1).right(), far - 68 + 0.5);
    EXPECT_GT(modelBubbles.at(1).right(), far - 68 - 1);
    EXPECT_NEAR(modelBubbles.at(0).left(), 16, 0.5);
    for (const QRectF &rect : userBubbles)
        EXPECT_NEAR(rect.right(), far, 0.5);
    // The user's bubble is the accent colour.
    const QPointF inside =
        list->mapToScene(userBubbles.at(1).topLeft() + QPointF(8, userBubbles.at(1).height() / 2));
    const QColor accent = light.pixelColor(inside.toPoint());
    // High blue with low red shows the accent fill rather than a grey or white background.
    EXPECT_GT(accent.blue(), 200);
    EXPECT_LT(accent.red(), 60);

    MessageSnapshot::applyAppearance(true);
    const QImage dark = render(QStringLiteral("history-dark"));
    // A point 200 from the right edge and 10 down, within the pane's header, must be dark in the
    // dark appearance.
    EXPECT_LT(qGray(dark.pixel(dark.width() - 200, 10)), 60); // the pane's header

    // The quiet topic has no messages, so the pane shows its empty state instead of a list.
    click(item(QStringLiteral("topic-") + quiet));
    ASSERT_TRUE(waitForMessages());
    EXPECT_TRUE(shows(QStringLiteral("messagesEmptyState")));
    EXPECT_FALSE(shows(QStringLiteral("messageList")));
    render(QStringLiteral("history-dark-empty-topic"));

    MessageSnapshot::applyAppearance(false);
    // No seeded topic matches this query, so the search leaves the list empty and shows its empty
    // state.
    model->setSearchQuery(QStringLiteral("zebra"));
    timers.advance(ChatHistoryViewModel::searchDebounceSeconds);
    ASSERT_TRUE(waitForTopics());
    EXPECT_TRUE(shows(QStringLiteral("topicsEmptyState")));
    render(QStringLiteral("history-light-no-topics"));
}
} // namespace
