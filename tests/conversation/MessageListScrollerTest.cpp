/*
 * Tests MessageListScroller over a ControlsViewModel that talks to the local chat backend. The
 * scroller asks the list to jump to the end when messages grow or the view appears, and to return
 * to a saved message after an older page loads. Every delay runs on a ManualMediaClock that tests
 * advance by hand, and two signal spies count the scroll requests. settle() lets earlier scrolls
 * fire and forgets them.
 */
#include "ChatTestSupport.h"
#include "ControlsFakes.h"

#include "conversation/chat/ChatService.h"
#include "conversation/controls/ControlsViewModel.h"
#include "conversation/controls/MessageListScroller.h"
#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"

#include <QSignalSpy>

namespace {
// The message list's scrolling over a view model that talks to the local
// backend; the delays run on driven time.
class MessageListScrollerTest : public BackendChatTest
{
protected:
    // Order matters here: the backend is set up first, then the model, then the scroller built on
    // a pointer to that model, then the spies on the scroller.
    void SetUp() override
    {
        BackendChatTest::SetUp();
        model = std::make_unique<ControlsViewModel>(fakeDependencies(recorder));
        scroller = std::make_unique<MessageListScroller>(model.get());
        ends = std::make_unique<QSignalSpy>(scroller.get(), &MessageListScroller::scrollToEndRequested);
        restores = std::make_unique<QSignalSpy>(scroller.get(), &MessageListScroller::scrollToMessageRequested);
    }
    // Teardown runs in reverse, so no spy outlives the scroller and the scroller never outlives
    // the model it points to.
    void TearDown() override
    {
        restores.reset();
        ends.reset();
        scroller.reset();
        model.reset();
        BackendChatTest::TearDown();
    }

    void converse(const QString &text)
    {
        model->setInputText(text);
        model->sendMessage();
        // Waits up to 10 s for the reply to finish. A failed ASSERT here returns only from this
        // helper.
        ASSERT_TRUE(waitUntil([this] { return !model->hasReplyTask(); }, 10s));
    }

    // Each message goes through a separate ChatService and has its reply read in full, so older
    // history exists outside the view model's conversation.
    void seedOtherTopics(int count)
    {
        ChatService seeder;
        for (int i = 0; i < count; ++i) {
            ChatReplyStream stream = awaitTask(seeder.sendMessage(QStringLiteral("Older message %1").arg(i),
                                                                  std::nullopt, ChatMode::chat, std::nullopt,
                                                                  std::nullopt));
            readReply(stream);
        }
    }

    // Lets the delayed scrolls fall due and counts them from here on.
    void settle()
    {
        // One second covers every delay used here (0.1 s and 0.3 s).
        timers.advance(1.0);
        ends->clear();
        restores->clear();
    }

    // Braceless, the same form as the id the scroller saves and emits.
    QString messageId(int row) const { return model->messages().at(row).id.toString(QUuid::WithoutBraces); }

    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    StageRecorder recorder;
    std::unique_ptr<ControlsViewModel> model;
    std::unique_ptr<MessageListScroller> scroller;
    std::unique_ptr<QSignalSpy> ends;
    std::unique_ptr<QSignalSpy> restores;
};

TEST_F(MessageListScrollerTest, TheConversationAndTheStreamingReplyKeepTheEndInView)
{
    LogCapture log;
    scroller->appeared(); // nothing to show yet
    // An empty list still logs its state when the view appears.
    EXPECT_TRUE(log.contains("🔷 ScrollView appeared, messages count: 0, isInputFocused: false, canLoadMore: true"));

    model->addUserMessage(QStringLiteral("Hello"));
    // A user message's scroll falls due about 0.3 s later: none at 0.29 s, one by 0.31 s.
    timers.advance(0.29);
    EXPECT_EQ(ends->count(), 0);
    timers.advance(0.02);
    EXPECT_EQ(ends->count(), 1);

    // Every non-empty chunk schedules its own scroll, 0.1 s later.
    ChatReplyChunk chunk;
    chunk.message.role = ChatMessage::ChatRole::model;
    for (const QString &text : {QStringLiteral("Hi"), QStringLiteral("Hi there"), QStringLiteral("Hi there!")}) {
        chunk.message.content = text;
        model->applyTextChunk(chunk);
    }
    timers.advance(0.1);
    EXPECT_EQ(ends->count(), 1 + 3);
    // Three chunks give three scrolls at 0.1 s. The model row they added gives one more by 0.3 s.
    timers.advance(0.2); // the reply's new row grew the list too
    EXPECT_EQ(ends->count(), 1 + 3 + 1);
    settle();

    // Closing empties the list: no scroll; the next message is a growth from nothing.
    model->closeTextDialog();
    // An empty list schedules no scroll.
    timers.advance(1.0);
    EXPECT_EQ(ends->count(), 0);
    model->addUserMessage(QStringLiteral("Again"));
    timers.advance(0.3);
    EXPECT_EQ(ends->count(), 1);

    settle();
    // Appearing with messages present schedules one scroll within 0.3 s.
    scroller->appeared();
    timers.advance(0.3);
    EXPECT_EQ(ends->count(), 1);
}

TEST_F(MessageListScrollerTest, AnOlderPageReturnsToTheMessageThatStoodFirst)
{
    seedOtherTopics(6);
    converse(QStringLiteral("Hello"));
    settle();
    const QString first = messageId(0);

    LogCapture log;
    // The press saves the first message's id and marks a load in progress.
    scroller->loadButtonPressed();
    EXPECT_TRUE(scroller->wasLoadingMessages());
    EXPECT_EQ(scroller->firstVisibleMessageId(), first);
    EXPECT_TRUE(log.contains(QStringLiteral("Нажатие кнопки, сохраняем первый ID: ") + first));
    ASSERT_TRUE(waitUntil([this] { return model->messages().size() == 12; }));
    timers.flush();
    ASSERT_EQ(restores->count(), 1);
    EXPECT_EQ(restores->at(0).at(0).toString(), first);
    // The list went from 2 rows to 12, so ten older rows now stand above the saved message.
    EXPECT_EQ(model->messageList()->row(first), 10);
    EXPECT_TRUE(log.contains(QStringLiteral("Восстанавливаем позицию к сообщению: %1 было сообщений: 2 стало: 12").arg(first)));
    timers.advance(1.0);
    EXPECT_EQ(ends->count(), 0); // no jump to the end
    EXPECT_FALSE(scroller->wasLoadingMessages());
}

TEST_F(MessageListScrollerTest, ALoadThatBringsNothingLetsTheListFollowTheConversation)
{
    converse(QStringLiteral("Hello")); // no other topic: nothing older
    settle();
    scroller->loadButtonPressed();
    // With no older topic the load ends empty, clearing the flag and the saved id, so growth
    // scrolls resume.
    ASSERT_TRUE(waitUntil([this] { return !scroller->wasLoadingMessages(); }));
    EXPECT_FALSE(scroller->firstVisibleMessageId());

    model->addUserMessage(QStringLiteral("And another thing"));
    timers.advance(0.3);
    EXPECT_EQ(ends->count(), 1);
    EXPECT_EQ(restores->count(), 0);
}

TEST_F(MessageListScrollerTest, AMessageWhileAPageIsOnItsWayIsTheConversations)
{
    seedOtherTopics(1);
    converse(QStringLiteral("Hello"));
    settle();
    const QString first = messageId(0);
    scroller->loadButtonPressed();
    // The user's own message lands before the page does.
    model->addUserMessage(QStringLiteral("Meanwhile"));
    // A message that arrives mid-load still scrolls to the end, and the load stays pending until
    // its page arrives and restores the saved position.
    timers.advance(0.3);
    EXPECT_EQ(ends->count(), 1);
    EXPECT_TRUE(scroller->wasLoadingMessages());
    ASSERT_TRUE(waitUntil([this] { return model->messages().size() == 5; }));
    timers.flush();
    ASSERT_EQ(restores->count(), 1);
    EXPECT_EQ(restores->at(0).at(0).toString(), first);
}
} // namespace
