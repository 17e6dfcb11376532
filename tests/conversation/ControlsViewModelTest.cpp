/*
 * Tests for the chat view model behind the controls panel: a typed message streams its reply into
 * one growing row, gestures start on the first chunk and stop at the end, backend errors and lost
 * sockets become rows, topics are adopted, dropped when deleted and restarted when closed, and
 * older messages are paged in front. ControlsViewModelTest runs against the local backend of
 * BackendChatTest, with the stage and speech faked through fakeDependencies(recorder), so stage
 * calls show up as strings in recorder.calls. ScriptedControlsTest swaps the backend for a
 * ScriptedChatServer whose frames each test sends by hand. The last tests cover an unreachable
 * backend, the list model on its own and a QML view bound to the model.
 */
#include "ChatTestSupport.h"
#include "ControlsFakes.h"
#include "ScriptedChatServer.h"

#include "conversation/chat/ChatService.h"
#include "conversation/controls/ControlsViewModel.h"
#include "history/ChatHistoryViewModel.h"

#include "library/AvatarService.h"
#include "library/WebViewManager.h"
#include "backend/ReadyPlayerMeAPI.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "scene/SceneNode.h"
#include "stage/AnimationStateHelper.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/FacialAnimationManager.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUrlQuery>

namespace {
// The view model against the local backend, its stage and speech faked.
class ControlsViewModelTest : public BackendChatTest
{
protected:
    void SetUp() override
    {
        // The base goes first, so the backend, the signed-in user and the settings are in place
        // before the model is built; the model reads the stored voice language for user.id while
        // it is constructed, as the language test shows.
        BackendChatTest::SetUp();
        model = std::make_unique<ControlsViewModel>(fakeDependencies(recorder));
    }

    void TearDown() override
    {
        // The model is destroyed before the base tears down, so it never outlives the backend and
        // the settings that the base set up.
        model.reset();
        BackendChatTest::TearDown();
    }

    void type(const QString &text)
    {
        // sendMessage takes whatever the input holds. The first test shows that blank text is
        // refused and left in the input, while real text is trimmed, cleared from the input and
        // appended as the user's row.
        model->setInputText(text);
        model->sendMessage();
    }

    // A reply counts as ended once the model no longer holds a reply task. This returns false when
    // 10 s pass first, which is why every caller wraps it in ASSERT_TRUE.
    bool waitForReplyEnd() { return waitUntil([this] { return !model->hasReplyTask(); }, 10s); }

    // The row texts in list order, which is oldest first once older pages have been prepended.
    QStringList contents() const
    {
        QStringList list;
        for (const ChatMessage &message : model->messages())
            list.append(message.content);
        return list;
    }

    // Other topics' messages: two per first message.
    void seedOtherTopics(int count)
    {
        // A separate service, so the panel's model never sees these sends.
        ChatService seeder;
        for (int i = 0; i < count; ++i) {
            // Each send is awaited and its stream read to the end, so the message and its reply
            // are both stored before the next one goes out. That keeps the paging counts exact:
            // seedOtherTopics(6) leaves 12 stored messages.
            ChatReplyStream stream = awaitTask(seeder.sendMessage(QStringLiteral("Older message %1").arg(i), std::nullopt,
                                                                  ChatMode::chat, std::nullopt, std::nullopt));
            readReply(stream);
        }
    }

    // The fakes report here. calls holds strings such as "startTextMode:sad" or "lipSync:512",
    // animatorsMade and lipSyncsMade record what was built for which face, and audioFeed and input
    // reach the faked speech.
    StageRecorder recorder;
    std::unique_ptr<ControlsViewModel> model;
};
} // namespace

TEST_F(ControlsViewModelTest, ATypedMessageGrowsOneReplyInPlace)
{
    // Whitespace and a newline only: nothing is sent, the text stays in the input and no reply
    // task starts.
    type(QStringLiteral(" \n  "));
    EXPECT_TRUE(model->messages().isEmpty());
    EXPECT_EQ(model->inputText(), " \n  ");
    EXPECT_FALSE(model->hasReplyTask());

    LogCapture log;
    // The spies are attached after the blank send, so they count only the real exchange below.
    QSignalSpy inserted(model->messageList(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model->messageList(), &QAbstractItemModel::dataChanged);
    QStringList streamed;
    // Records every value the streaming text takes, so the test can check that it only grows and
    // is cleared at the end.
    QObject::connect(model.get(), &ControlsViewModel::currentStreamingMessageChanged, model.get(),
                     [&] { streamed.append(model->currentStreamingMessage()); });

    // Leading spaces and the trailing newline are trimmed from the stored row, and the input is
    // emptied at once. Waiting is already true before any chunk has arrived.
    type(QStringLiteral("  I had a really bad day\n"));
    EXPECT_EQ(model->inputText(), "");
    ASSERT_EQ(model->messages().size(), 1);
    EXPECT_EQ(model->messages().at(0).content, "I had a really bad day");
    EXPECT_EQ(model->messages().at(0).role, ChatMessage::ChatRole::user);
    EXPECT_TRUE(model->isWaitingForResponse());
    ASSERT_TRUE(waitForReplyEnd());

    ASSERT_EQ(model->messages().size(), 2);
    const ChatMessage reply = model->messages().at(1);
    EXPECT_EQ(reply.role, ChatMessage::ChatRole::model);
    EXPECT_FALSE(reply.isError);
    // The backend tags this text with the "sad" hint, and the hint is kept on the reply row.
    EXPECT_EQ(reply.emotionHint, "sad");
    // One row per message; every later chunk changed only the content of the first one's row.
    EXPECT_EQ(inserted.count(), 2);
    ASSERT_GE(changed.count(), 1);
    // Each dataChanged carries its top-left index at argument 0 and its roles at argument 2. All
    // of them must point at row 1, the reply, and name only ContentRole.
    for (const QList<QVariant> &arguments : changed) {
        EXPECT_EQ(arguments.at(0).toModelIndex().row(), 1);
        EXPECT_EQ(arguments.at(2).value<QList<int>>(), QList<int>{ChatMessageListModel::ContentRole});
    }
    // At least one partial value, then the full reply, then the cleared "". For example "Hel",
    // "Hello", "Hello!", "": each value before the last starts with the one before it, which the
    // loop checks up to the full reply.
    ASSERT_GE(streamed.size(), 3);
    EXPECT_EQ(streamed.last(), "");
    EXPECT_EQ(streamed.at(streamed.size() - 2), reply.content);
    for (qsizetype i = 1; i + 1 < streamed.size(); ++i)
        EXPECT_TRUE(streamed.at(i).startsWith(streamed.at(i - 1)));
    EXPECT_FALSE(model->isWaitingForResponse());
    // The id of the streaming model row is dropped once the reply ends.
    EXPECT_FALSE(model->currentModelMessageId());
    // No coordinator has been set, so there is no stage to animate.
    EXPECT_EQ(recorder.calls, QStringList{}); // no stage yet, no animations

    const std::optional<QString> topicId = model->currentTopicId();
    ASSERT_TRUE(topicId);
    // The log line that announces a new topic id appears exactly once for this topic.
    EXPECT_EQ(log.count("📝 Получен topicId для текстового диалога: " + *topicId), 1);

    // The next reply is a message of its own, in the same topic.
    type(QStringLiteral("Tell me more"));
    ASSERT_TRUE(waitForReplyEnd());
    ASSERT_EQ(model->messages().size(), 4);
    EXPECT_EQ(model->messages().at(1).content, reply.content);
    EXPECT_EQ(model->messages().at(3).role, ChatMessage::ChatRole::model);
    EXPECT_EQ(model->currentTopicId(), topicId);
    // The prefix is counted across both replies, so the second reply in the same topic announced
    // nothing new.
    EXPECT_EQ(log.count("📝 Получен topicId"), 1);
    // Page 1 of up to 20 topics, newest first. A total of 1 shows that both exchanges went into
    // one topic.
    EXPECT_EQ(awaitTask(model->chatService().fetchTopics(1, 20, "desc")).total, 1);
}

TEST_F(ControlsViewModelTest, GesturesStartWithTheFirstChunkAndStopAtTheEnd)
{
    TestStage stage;
    // The coordinator must be set before setup, or setup does nothing, as StageWiring shows.
    model->setCoordinator(&stage.coordinator);
    model->setupDialogAnimationController();
    type(QStringLiteral("Wow, what a surprise!"));
    ASSERT_TRUE(waitForReplyEnd());
    // The first chunk starts text mode with the reply's emotion, and the end of the reply stops
    // all animations. Later chunks add no calls.
    EXPECT_EQ(recorder.calls, (QStringList{"startTextMode:surprise", "stopAllAnimations"}));

    // The backend's error answers like a reply without an emotion.
    recorder.calls.clear();
    // Makes the backend's socket answer with an internal server error, the fault behind the log
    // line checked in the next test.
    backend.setFault(QStringLiteral("/ws/=500:1"));
    type(QStringLiteral("Hello"));
    ASSERT_TRUE(waitForReplyEnd());
    EXPECT_EQ(recorder.calls, (QStringList{"startTextMode:<none>", "stopAllAnimations"}));
}

TEST_F(ControlsViewModelTest, TheBackendsErrorIsTheModelsAnswerAndALostSocketShowsAnError)
{
    LogCapture log;
    backend.setFault(QStringLiteral("/ws/=500:1"));
    type(QStringLiteral("Hello"));
    ASSERT_TRUE(waitForReplyEnd());
    ASSERT_EQ(model->messages().size(), 2);
    EXPECT_EQ(model->messages().at(0).content, "Hello");
    const ChatMessage apology = model->messages().at(1);
    // The backend's own error becomes an ordinary model row with the fixed apology and isError
    // false. The log shows the cause, but the dialogue-error line is never written.
    EXPECT_EQ(apology.content, "Oops! Something went wrong ...");
    EXPECT_FALSE(apology.isError);
    EXPECT_EQ(apology.role, ChatMessage::ChatRole::model);
    EXPECT_FALSE(model->isWaitingForResponse());
    EXPECT_TRUE(log.contains("An error occurred: Internal server error"));
    EXPECT_FALSE(log.contains("❌ Ошибка текстового диалога"));

    // A socket lost mid-reply: the part that came stays, the error follows.
    backend.setFault(QStringLiteral("/ws/=drop:1"));
    type(QStringLiteral("Give me a few ideas for a rainy weekend at home"));
    ASSERT_TRUE(waitForReplyEnd());
    // Rows are: 0 "Hello", 1 apology, 2 the rainy-weekend text, 3 the part of the reply that
    // arrived, 4 the connection error.
    ASSERT_EQ(model->messages().size(), 5);
    EXPECT_FALSE(model->messages().at(3).isError);
    EXPECT_FALSE(model->messages().at(3).content.isEmpty());
    EXPECT_TRUE(model->messages().at(4).isError);
    EXPECT_TRUE(model->messages().at(4).content.startsWith("The connection to the chat server was lost"))
        << model->messages().at(4).content.toStdString();

    // The next send connects anew.
    type(QStringLiteral("Are you there?"));
    ASSERT_TRUE(waitForReplyEnd());
    // The send after the drop reconnects, and its reply is a normal row: 7 rows in all.
    ASSERT_EQ(model->messages().size(), 7);
    EXPECT_FALSE(model->messages().at(6).isError);
}

TEST_F(ControlsViewModelTest, ANewSendReplacesTheRunningReply)
{
    TestStage stage;
    model->setCoordinator(&stage.coordinator);
    model->setupDialogAnimationController();
    type(QStringLiteral("Give me a few ideas for a rainy weekend at home"));
    // Waits until the first reply has a partly streamed row, so the second send interrupts a reply
    // that is still running.
    ASSERT_TRUE(waitUntil([&] { return !model->currentStreamingMessage().isEmpty(); }));
    type(QStringLiteral("Thanks"));
    // Row 1's content is captured right after the replacing send. Chunks of the old reply that
    // arrive later must not change it.
    const QString cutShort = model->messages().at(1).content;
    ASSERT_TRUE(waitForReplyEnd());

    ASSERT_EQ(model->messages().size(), 4);
    EXPECT_EQ(model->messages().at(1).content, cutShort); // never extended afterwards
    EXPECT_EQ(model->messages().at(2).content, "Thanks");
    const ChatMessage reply = model->messages().at(3);
    EXPECT_EQ(reply.role, ChatMessage::ChatRole::model);
    EXPECT_FALSE(reply.isError);
    // The stored reply to "Thanks" is what the list shows.
    const MessagesPaginatedResponse stored =
        awaitTask(model->chatService().fetchMessages(1, 1, model->currentTopicId(), std::nullopt));
    ASSERT_EQ(stored.messages.size(), 1);
    EXPECT_EQ(stored.messages.at(0).message, reply.content);
    // The replaced reply ended nothing of the new one: its first chunk
    // started the gestures again, and they stopped once, at its end.
    EXPECT_EQ(recorder.calls, (QStringList{"startTextMode:happy", "startTextMode:happy", "stopAllAnimations"}));
}

TEST_F(ControlsViewModelTest, ClosingTheDialogueForgetsItAtOnce)
{
    LogCapture log;
    // Focus is set first so the test can see the close clear it.
    model->setIsInputFocused(true);
    type(QStringLiteral("Give me a few ideas for a rainy weekend at home"));
    ASSERT_TRUE(waitUntil([&] { return !model->currentStreamingMessage().isEmpty(); }));
    const std::optional<QString> firstTopic = model->currentTopicId();
    // Closed mid-reply: rows, waiting state, streaming text, topic, input focus and the socket
    // connection are all cleared synchronously, with no wait.
    model->closeTextDialog();
    EXPECT_TRUE(model->messages().isEmpty());
    EXPECT_FALSE(model->isWaitingForResponse());
    EXPECT_EQ(model->currentStreamingMessage(), "");
    EXPECT_FALSE(model->currentTopicId());
    EXPECT_FALSE(model->isInputFocused());
    EXPECT_FALSE(model->chatService().isConnected());
    EXPECT_TRUE(log.contains("🗑️ Текстовый диалог закрыт, topicId сброшен, WebSocket соединение разорвано"));

    type(QStringLiteral("Hello again"));
    ASSERT_TRUE(waitForReplyEnd());
    EXPECT_EQ(model->messages().size(), 2);
    // The next send starts a fresh topic, and only its own two rows are shown.
    EXPECT_NE(model->currentTopicId(), firstTopic);
}

// A deleted topic is none to go on with: the next message starts a new
// one. Deleted in the chat history, the panel hears of it at once; deleted
// where it cannot hear of it, the backend's answer says so once.
TEST_F(ControlsViewModelTest, ADeletedTopicGivesWayToANewOne)
{
    // The fixed text the model row gets when the backend answers with an error.
    const QString apology = QStringLiteral("Oops! Something went wrong ...");
    // The model's answer to the text, or nothing when the reply failed or
    // did not end.
    const auto reply = [this](const QString &text) -> std::optional<ChatMessage> {
        type(text);
        // A reply that never ends, or ends on an error row or without a model row, yields nullopt,
        // so ASSERT_TRUE on the result fails.
        if (!waitForReplyEnd())
            return std::nullopt;
        const ChatMessage &last = model->messages().last();
        if (last.role != ChatMessage::ChatRole::model || last.isError)
            return std::nullopt;
        return last;
    };
    ASSERT_TRUE(reply(QStringLiteral("Hello")));
    const std::optional<QString> deletedInHistory = model->currentTopicId();
    ASSERT_TRUE(deletedInHistory);

    // The chat history window's delete button.
    LogCapture log;
    ChatHistoryViewModel history;
    // The history window's view model deletes the topic on its own. The wait lasts only until its
    // success log appears, and by then the panel's topic must already be gone.
    history.startDeletingTopic(*deletedInHistory);
    ASSERT_TRUE(waitUntil([&] { return log.contains("✅ Deleted topic: " + *deletedInHistory); }));
    EXPECT_EQ(model->currentTopicId(), std::nullopt);
    // With no topic left, this message opens a new one and gets a real answer, with no apology and
    // no error logged.
    std::optional<ChatMessage> answer = reply(QStringLiteral("Are you still there?"));
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->content, apology);
    const std::optional<QString> deletedElsewhere = model->currentTopicId();
    ASSERT_TRUE(deletedElsewhere);
    EXPECT_NE(deletedElsewhere, deletedInHistory);
    EXPECT_FALSE(log.contains("An error occurred"));

    ChatService elsewhere;
    // Deleting through an unrelated service leaves the panel unaware: it keeps the deleted id.
    awaitTask(elsewhere.deleteTopic(*deletedElsewhere));
    EXPECT_EQ(model->currentTopicId(), deletedElsewhere);
    // This send still carries the deleted id. The backend answers "Topic not found", which shows
    // up as the apology. The socket stays open and the topic id is cleared, so the following send
    // opens a new topic.
    answer = reply(QStringLiteral("Hello?"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->content, apology);
    EXPECT_TRUE(log.contains("An error occurred: Topic not found"));
    EXPECT_TRUE(model->chatService().isConnected());
    EXPECT_EQ(model->currentTopicId(), std::nullopt);
    answer = reply(QStringLiteral("Hello again"));
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->content, apology);
    EXPECT_TRUE(model->currentTopicId());
    EXPECT_NE(model->currentTopicId(), deletedElsewhere);
    // Both deleted topics are gone, and only the topic opened by the last send is stored.
    EXPECT_EQ(awaitTask(elsewhere.fetchTopics(1, 20, "desc")).total, 1);
}

TEST_F(ControlsViewModelTest, OlderMessagesArePagedInFrontTenAtATime)
{
    // Together with this test's own exchange, 14 messages are stored, 12 of them in other topics.
    seedOtherTopics(6); // 12 messages elsewhere
    type(QStringLiteral("Hello"));
    ASSERT_TRUE(waitForReplyEnd());
    QSignalSpy loaded(model.get(), &ControlsViewModel::previousMessagesLoaded);

    // Returns how many rows were added. Paging covers only the 12 messages outside the current
    // topic, so there are two pages of 10. currentPage is zero-based and names the last page
    // loaded.
    EXPECT_EQ(awaitTask(model->loadPreviousMessages()), 10);
    EXPECT_EQ(model->currentPage(), 0);
    EXPECT_EQ(model->totalPages(), 2);
    EXPECT_TRUE(model->canLoadMoreMessages());
    EXPECT_TRUE(model->isInitialLoadComplete());
    EXPECT_FALSE(model->isLoadingPreviousMessages());
    QStringList list = contents();
    ASSERT_EQ(list.size(), 12);
    // Rows 0 to 9 are the page, and rows 10 and 11 are "Hello" and its reply.
    EXPECT_EQ(list.at(10), "Hello"); // the current topic's messages follow the older ones
    // Oldest first: the page came newest first and was turned round.
    EXPECT_EQ(list.at(0), "Older message 1");
    // The page holds seeds 1 to 5 with their replies, oldest first, so "Older message 5" lands at
    // row 8. Seed 0 and its reply fall on the second page.
    EXPECT_EQ(list.at(8), "Older message 5");
    for (qsizetype i = 0; i + 1 < 10; ++i)
        EXPECT_LE(model->messages().at(i).timestamp, model->messages().at(i + 1).timestamp);

    // The second page holds the remaining 2 messages, and currentPage becomes 1 with nothing left
    // to load.
    EXPECT_EQ(awaitTask(model->loadPreviousMessages()), 2);
    EXPECT_EQ(model->currentPage(), 1);
    EXPECT_FALSE(model->canLoadMoreMessages());
    list = contents();
    ASSERT_EQ(list.size(), 14);
    EXPECT_EQ(list.at(0), "Older message 0");

    // When there are no more pages, the load returns 0 and still emits previousMessagesLoaded with
    // a count of 0.
    EXPECT_EQ(awaitTask(model->loadPreviousMessages()), 0); // exhausted
    EXPECT_EQ(model->messages().size(), 14);
    EXPECT_EQ(loaded.count(), 3);
    EXPECT_EQ(loaded.last().at(0).toInt(), 0);

    // A closed dialogue starts the paging over, with no topic left out.
    model->closeTextDialog();
    // With no current topic, all 14 messages are paged, so 2 pages again, and the first page
    // replaces the list with 10 rows.
    EXPECT_EQ(awaitTask(model->loadPreviousMessages()), 10);
    EXPECT_EQ(model->totalPages(), 2);
    EXPECT_EQ(model->messages().size(), 10);
}

TEST_F(ControlsViewModelTest, RefusedAndFailedLoadsKeepThePaging)
{
    seedOtherTopics(1);
    QSignalSpy loaded(model.get(), &ControlsViewModel::previousMessagesLoaded);
    LogCapture log;

    // Only the paginated messages request fails, with status 500.
    backend.setFault(QStringLiteral("GET /messages/user/paginated=500:1"));
    // The failure still emits previousMessagesLoaded once. The loading flag is dropped and the
    // initial load stays incomplete, so the paging is left as it was.
    EXPECT_EQ(awaitTask(model->loadPreviousMessages()), 0);
    EXPECT_TRUE(log.contains("❌ Failed to load messages: The chat server answered with status 500."));
    EXPECT_FALSE(model->isLoadingPreviousMessages());
    EXPECT_FALSE(model->isInitialLoadComplete());
    EXPECT_EQ(loaded.count(), 1);

    // A second load while one runs is refused without a report of its own.
    QCoro::Task<int> running = model->loadPreviousMessages();
    EXPECT_TRUE(model->isLoadingPreviousMessages());
    // The refused load returns 0 and emits nothing: the signal count afterwards is 2, one for the
    // failure and one for the running load.
    EXPECT_EQ(awaitTask(model->loadPreviousMessages()), 0);
    // The single seeded topic gives 2 messages, all on page 0, so nothing more can be loaded.
    EXPECT_EQ(awaitTask(std::move(running)), 2);
    EXPECT_EQ(loaded.count(), 2);
    EXPECT_EQ(model->currentPage(), 0);
    EXPECT_FALSE(model->canLoadMoreMessages());

    model->closeTextDialog();
    // With the tokens cleared, the load is refused before any request and still emits the signal.
    awaitTask(TokenStore::clear());
    EXPECT_EQ(awaitTask(model->loadPreviousMessages()), 0);
    EXPECT_TRUE(log.contains("❌ Cannot load messages: not authenticated"));
    EXPECT_EQ(loaded.count(), 3);
    EXPECT_FALSE(model->isLoadingPreviousMessages());
}

// A page that comes after the paging started over belongs to none.
TEST_F(ControlsViewModelTest, AnOlderPageArrivingAfterTheTopicChangedOrTheDialogueClosedIsDropped)
{
    seedOtherTopics(1);
    LogCapture log;
    // A chunk whose topic differs from the panel's counts as a new topic. Applying it directly
    // stands in for a reply arriving over the socket.
    ChatReplyChunk newTopic;
    newTopic.message.role = ChatMessage::ChatRole::model;
    newTopic.message.content = QStringLiteral("Hi");
    newTopic.topicId = QStringLiteral("another-topic");
    const QList<std::pair<const char *, std::function<void()>>> restarts = {
        {"the dialogue closed", [this] { model->closeTextDialog(); }},
        {"a new topic", [this, newTopic] { model->applyTextChunk(newTopic); }},
    };
    for (const auto &[name, restart] : restarts) {
        SCOPED_TRACE(name);
        // Resets the paging, so every pass starts from page 1 with no topic.
        model->closeTextDialog();
        QCoro::Task<int> running = model->loadPreviousMessages();
        ASSERT_TRUE(model->isLoadingPreviousMessages());
        restart();
        // Measured after the restart, because the new-topic chunk adds a row of its own.
        const qsizetype restarted = model->messages().size();
        // The page arrives after the restart, so it is discarded: 0 is returned, no rows are
        // added, no failure is logged and the paging is back to its initial state.
        EXPECT_EQ(awaitTask(std::move(running)), 0); // the page has come
        EXPECT_FALSE(log.contains("❌ Failed to load messages"));
        EXPECT_EQ(model->messages().size(), restarted);
        EXPECT_FALSE(model->isLoadingPreviousMessages());
        EXPECT_FALSE(model->isInitialLoadComplete());
        EXPECT_EQ(model->currentPage(), 0);
        EXPECT_EQ(model->totalPages(), 0);
        EXPECT_TRUE(model->canLoadMoreMessages());
        // The next load asks page 1 again and brings it.
        EXPECT_EQ(awaitTask(model->loadPreviousMessages()), 2);
    }
}

TEST_F(ControlsViewModelTest, StageWiring)
{
    LogCapture log;
    // Without a coordinator, setup builds no controller, and stopCurrentAnimation only logs what
    // is missing.
    model->setupDialogAnimationController(); // no coordinator: nothing
    EXPECT_FALSE(model->dialogAnimationController());
    model->stopCurrentAnimation();
    EXPECT_EQ(log.lines(), (QStringList{"🛑 ControlsViewModel.stopCurrentAnimation() called", "🛑 coordinator exists: false",
                                        "🛑 animationStateHelper exists: false",
                                        "🛑 isPlayingManualAnimation: false, isFacialExpressionApplied: false"}));

    TestStage stage;
    model->setCoordinator(&stage.coordinator);
    log.clear();
    model->setupDialogAnimationController();
    ASSERT_TRUE(model->dialogAnimationController());
    ASSERT_TRUE(model->lipSyncController());
    // One dialogue animator is built from the coordinator's face and its animation state helper,
    // and one lip sync from that face with the value 0.3f.
    EXPECT_EQ(recorder.animatorsMade, (QList<std::pair<FacialAnimationManager *, AnimationStateHelper *>>{{stage.face, &stage.helper}}));
    EXPECT_EQ(recorder.lipSyncsMade, (QList<std::pair<FacialAnimationManager *, float>>{{stage.face, 0.3f}}));
    EXPECT_EQ(log.lines(), (QStringList{"🎛️ LipSyncController configured with FacialAnimationManager",
                                        "✅ DialogAnimationController инициализирован"}));

    // Spoken audio reaches the lip sync present at that moment.
    ASSERT_TRUE(recorder.audioFeed);
    // 512 samples handed to the audio feed reach the lip sync built for the current face, recorded
    // as "lipSync:512".
    recorder.audioFeed(PcmBuffer(22050.0, 1, QList<float>(512, 0.1f)));
    EXPECT_EQ(recorder.calls, QStringList{"lipSync:512"});

    // A newer face gets a new lip sync and new dialogue animations.
    auto *newer = new FacialAnimationManager(std::make_shared<SceneNode>(QStringLiteral("root")));
    // The coordinator takes ownership of the new face through the unique_ptr. configureLipSync
    // then rebuilds both the lip sync and the dialogue animator for it, which makes two animators
    // in all.
    stage.coordinator.setFacialAnimationManager(std::unique_ptr<FacialAnimationManager>(newer));
    model->configureLipSync(newer);
    EXPECT_EQ(recorder.animatorsMade.last().first, newer);
    EXPECT_EQ(recorder.lipSyncsMade.last().first, newer);
    EXPECT_EQ(recorder.animatorsMade.size(), 2);

    log.clear();
    model->setIsPlayingManualAnimation(true);
    model->stopCurrentAnimation();
    // Only the first four lines are compared: with a manual animation playing, stop may log
    // further steps after them.
    EXPECT_EQ(log.lines().mid(0, 4),
              (QStringList{"🛑 ControlsViewModel.stopCurrentAnimation() called", "🛑 coordinator exists: true",
                           "🛑 animationStateHelper exists: true",
                           "🛑 isPlayingManualAnimation: true, isFacialExpressionApplied: false"}));
    EXPECT_TRUE(model->isPlayingManualAnimation()); // the stage's callbacks clear it
}

TEST_F(ControlsViewModelTest, VoiceLanguageFromTheStoredCode)
{
    // stored is the settings value before loading (nullopt meaning the key is absent), language is
    // what loadLanguage yields, and storedAfter is the value left in the settings.
    struct Case
    {
        std::optional<QString> stored;
        Language::Case language;
        std::optional<QString> storedAfter;
    };
    // A missing key stays missing and an empty value stays empty, both giving the default. A full
    // tag such as "de-DE" is kept. A legacy short code is mapped and rewritten as a full tag, so
    // "jp" becomes "ja-JP". An unknown code gives the default and is left untouched.
    const QList<Case> cases = {
        {std::nullopt, Language::DEFAULT, std::nullopt},
        {"", Language::DEFAULT, ""},
        {"de-DE", Language::GERMAN, "de-DE"},
        {"ru", Language::RUSSIAN, "ru-RU"},
        {"jp", Language::JAPANESE, "ja-JP"},
        {"ch", Language::CHINESE, "zh-CN"},
        {"pt", Language::PORTUGESE, "pt-PT"},
        {"klingon", Language::DEFAULT, "klingon"},
    };
    // The stored language is kept per user.
    const QString key = QStringLiteral("avatarLanguage.") + user.id;
    for (const Case &c : cases) {
        // A fresh QSettings in each pass, so it reads back what the model wrote.
        QSettings settings;
        if (c.stored)
            settings.setValue(key, *c.stored);
        else
            settings.remove(key);
        EXPECT_EQ(model->loadLanguage().value(), c.language) << c.stored.value_or("<none>").toStdString();
        EXPECT_EQ(settings.contains(key) ? std::optional(settings.value(key).toString()) : std::nullopt, c.storedAfter);
    }

    const QList<std::pair<QString, Language::Case>> legacy = {
        {"ch", Language::CHINESE},   {"de", Language::GERMAN},          {"en-IE", Language::ENGLISH_IRELAND},
        {"en", Language::ENGLISH},   {"es-MX", Language::SPANISH_MEXICO}, {"es", Language::SPANISH},
        {"fr", Language::FRENCH},    {"it", Language::ITALIAN},         {"jp", Language::JAPANESE},
        {"kr", Language::KOREAN},    {"pt-BR", Language::PORTUGAL_BRAZIL}, {"pt", Language::PORTUGESE},
        {"tr", Language::TURKISH},   {"ru", Language::RUSSIAN},         {"uk", Language::UKRAINIAN},
        {"", Language::DEFAULT},
    };
    for (const auto &[code, language] : legacy)
        EXPECT_EQ(ControlsViewModel::legacyLanguage(code), Language(language)) << code.toStdString();
    // A full tag is not a legacy code, so it maps to nothing.
    EXPECT_EQ(ControlsViewModel::legacyLanguage(u"ru-RU"), std::nullopt);

    // Construction reads it.
    QSettings().setValue(key, "uk");
    // A new model reads the stored code at construction and maps the legacy "uk" to Ukrainian.
    ControlsViewModel another(fakeDependencies(recorder));
    EXPECT_EQ(another.recognitionLanguage().value(), Language::UKRAINIAN);
}

TEST_F(ControlsViewModelTest, LanguageChangesFollowTheSettings)
{
    LogCapture log;
    QSignalSpy changed(model.get(), &ControlsViewModel::recognitionLanguageChanged);
    const auto post = [](const QVariantMap &info) { EventBus::shared().post(BusEvents::LanguageChanged, nullptr, info); };
    // None of these three posts changes the language or writes a log line: the default language,
    // an empty map, and a plain string where a Language is expected.
    post({{"language", QVariant::fromValue(Language(Language::DEFAULT))}});
    post({});
    post({{"language", "fr-FR"}});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(log.lines().isEmpty());

    // A Language value is applied at once and logged with its display name.
    post({{"language", QVariant::fromValue(Language(Language::FRENCH))}});
    EXPECT_EQ(model->recognitionLanguage().value(), Language::FRENCH);
    EXPECT_EQ(log.lines(), QStringList{"🌐 Voice Language updated: French"});

    // The update is deferred to a later event-loop turn. The two signals counted are French and
    // then German.
    model->updateRecognitionLanguageIfNeeded(Language::GERMAN);
    EXPECT_EQ(model->recognitionLanguage().value(), Language::FRENCH); // on the next turn
    ASSERT_TRUE(waitUntil([&] { return model->recognitionLanguage().value() == Language::GERMAN; }));
    EXPECT_EQ(changed.count(), 2);
}

namespace {
// The view model against a scripted socket server, with a library whose
// active avatar the messages go out with.
class ScriptedControlsTest : public ChatFixture
{
protected:
    void SetUp() override
    {
        // Signs in against the scripted server, then builds a library with one stored avatar and
        // makes it active. Sends carry that avatar's avatarId.
        signIn(server.baseURL(), QStringLiteral("u1"), QStringLiteral("token-1"));
        library = std::make_unique<WebViewManager>(ReadyPlayerMeAPI::fromEnvironment(), AvatarService::fromEnvironment());
        StoredAvatar avatar;
        avatar.id = QUuid::createUuid();
        avatar.avatarId = QStringLiteral("64f0c2a1b3d4e5f607182930");
        avatar.modelFileName = QStringLiteral("model.glb");
        library->setAvatars({avatar});
        library->setActiveAvatar(avatar.id);
        // The coordinator is built from the library's avatar source, and the model holds a pointer
        // to it.
        coordinator = std::make_unique<AvatarOverlayCoordinator>(library->avatarSource());
        model = std::make_unique<ControlsViewModel>(fakeDependencies(recorder));
        model->setCoordinator(coordinator.get());
    }

    void TearDown() override
    {
        // Torn down in reverse order of building, because the model points at the coordinator and
        // the coordinator was built from the library's source.
        model.reset();
        coordinator.reset();
        library.reset();
        ChatFixture::TearDown();
    }

    ScriptedChatServer server;
    std::unique_ptr<WebViewManager> library;
    std::unique_ptr<AvatarOverlayCoordinator> coordinator;
    StageRecorder recorder;
    std::unique_ptr<ControlsViewModel> model;
};
} // namespace

TEST_F(ScriptedControlsTest, SendsWithTheActiveAvatarAndTheAdoptedTopic)
{
    model->setInputText(QStringLiteral("Hi"));
    model->sendMessage();
    ASSERT_TRUE(server.waitForFrames(1));
    // The active avatar's id travels as the avatar_id query item of the socket URL.
    EXPECT_EQ(QUrlQuery(server.client().requestUrl).queryItemValue("avatar_id"), "64f0c2a1b3d4e5f607182930");
    // The first send has no topic yet, so its frame has no topic_id.
    EXPECT_FALSE(server.client().received.at(0).contains("topic_id"));
    // Each chunk carries the whole text so far, and the row's content is replaced by it. The flag
    // is set only on the last chunk, and that chunk ends the reply. Its topic "t1" is adopted.
    server.sendChunk("Hel", false, "t1", {{"emotion_hint", "happy"}});
    server.sendChunk("Hello", false, "t1", {{"emotion_hint", "happy"}});
    server.sendChunk("Hello!", true, "t1", {{"emotion_hint", "happy"}});
    ASSERT_TRUE(waitUntil([&] { return !model->hasReplyTask(); }));
    EXPECT_EQ(model->messages().at(1).content, "Hello!");
    EXPECT_EQ(model->currentTopicId(), "t1");

    // A reply without a topic leaves the topic as it is.
    model->setInputText(QStringLiteral("Again"));
    model->sendMessage();
    ASSERT_TRUE(server.waitForFrames(2));
    // The adopted topic goes out with the next frame.
    EXPECT_EQ(server.client().received.at(1).value("topic_id"), "t1");
    server.sendChunk("Sure", true, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !model->hasReplyTask(); }));
    EXPECT_EQ(model->currentTopicId(), "t1");

    // A different topic restarts the older-message paging.
    model->setInputText(QStringLiteral("New"));
    model->sendMessage();
    ASSERT_TRUE(server.waitForFrames(3));
    // Switching from "t1" to "t2" resets the older-message paging to its initial state, as the
    // checks below show.
    server.sendChunk("Other", true, "t2");
    ASSERT_TRUE(waitUntil([&] { return !model->hasReplyTask(); }));
    EXPECT_EQ(model->currentTopicId(), "t2");
    EXPECT_EQ(model->currentPage(), 0);
    EXPECT_TRUE(model->canLoadMoreMessages());
    EXPECT_FALSE(model->isInitialLoadComplete());
}

// The backend's error about another topic keeps the dialogue on its own;
// a socket lost before any chunk is a failure the user sees.
TEST_F(ScriptedControlsTest, AnErrorFrameKeepsTheTopicAndASocketLostBeforeAnyChunkShowsAnError)
{
    // Without a dialogue controller no stage calls are recorded, so the final check would be
    // meaningless.
    model->setupDialogAnimationController();
    const auto send = [this](const QString &text, qsizetype frames) {
        model->setInputText(text);
        model->sendMessage();
        return server.waitForFrames(frames);
    };
    ASSERT_TRUE(send(QStringLiteral("Hi"), 1));
    server.sendChunk("Hello!", true, "t1");
    ASSERT_TRUE(waitUntil([&] { return !model->hasReplyTask(); }));
    ASSERT_EQ(model->currentTopicId(), "t1");

    ASSERT_TRUE(send(QStringLiteral("Again"), 2));
    // An error frame naming another room ends this reply with the apology row. The panel keeps
    // "t1", and the next frame still carries it.
    server.send({{"error", "Topic not found"}, {"code", 404}, {"room_id", "t9"}});
    ASSERT_TRUE(waitUntil([&] { return !model->hasReplyTask(); }));
    ASSERT_EQ(model->messages().size(), 4);
    EXPECT_EQ(model->messages().at(3).content, "Oops! Something went wrong ...");
    EXPECT_FALSE(model->messages().at(3).isError);
    EXPECT_EQ(model->currentTopicId(), "t1");
    ASSERT_TRUE(send(QStringLiteral("Still t1?"), 3));
    EXPECT_EQ(server.client().received.at(2).value("topic_id"), "t1");

    recorder.calls.clear();
    // The socket is aborted before any chunk of the reply to "Still t1?" has arrived.
    server.abortClient();
    ASSERT_TRUE(waitUntil([&] { return !model->hasReplyTask(); }));
    ASSERT_EQ(model->messages().size(), 6);
    EXPECT_EQ(model->messages().at(4).content, "Still t1?");
    EXPECT_TRUE(model->messages().at(5).isError);
    EXPECT_TRUE(model->messages().at(5).content.startsWith("The connection to the chat server was lost"));
    // The recorder was cleared just before the abort. Since no chunk came, no text mode started,
    // but the end of the reply still stops all animations.
    EXPECT_EQ(recorder.calls, QStringList{"stopAllAnimations"}); // no gestures began
}

// Nothing listens where the backend should be: each way the panel reaches
// it says so.
using UnreachableBackendTest = ChatFixture;

TEST_F(UnreachableBackendTest, ThePanelSaysTheServerCouldNotBeReached)
{
    // Binds a free local port and closes it again, so connections to it are refused.
    QTcpServer probe; // a port that nothing listens on
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    signIn(QStringLiteral("http://127.0.0.1:%1").arg(closedPort), QStringLiteral("u1"), QStringLiteral("token-1"));
    StageRecorder recorder;
    ControlsViewModel model(fakeDependencies(recorder));
    LogCapture log;

    model.setInputText(QStringLiteral("Hello"));
    model.sendMessage();
    // The refused connection ends the reply with an error row whose text includes the cause.
    ASSERT_TRUE(waitUntil([&] { return !model.hasReplyTask(); }));
    ASSERT_EQ(model.messages().size(), 2);
    EXPECT_TRUE(model.messages().at(1).isError);
    EXPECT_EQ(model.messages().at(1).content, "Could not reach the chat server (Connection refused).");

    // The paging request reports the same refusal in its own words in the log.
    EXPECT_EQ(awaitTask(model.loadPreviousMessages()), 0);
    EXPECT_TRUE(log.contains("❌ Failed to load messages: Could not reach the server (Connection refused)."));

    model.startRecording();
    // The fake speech input grants authorization, and recording then begins.
    recorder.input->answer(SpeechAuthorizationResult::success());
    ASSERT_TRUE(waitUntil([&] { return model.isRecording(); }));
    // Silence ends the utterance with the transcript "Hello", which is sent and fails. The failure
    // surfaces as voiceError and recording stops.
    recorder.input->reportSilence(QStringLiteral("Hello"));
    ASSERT_TRUE(waitUntil([&] { return model.voiceError().has_value(); }));
    EXPECT_EQ(model.voiceError(), "Ошибка связи с сервером: Could not reach the chat server (Connection refused).");
    EXPECT_FALSE(model.isRecording());
}

TEST(ChatMessageListModelTest, RowsRolesAndChanges)
{
    ChatMessageListModel list;
    ChatMessage first;
    first.content = QStringLiteral("first");
    ChatMessage reply;
    reply.role = ChatMessage::ChatRole::model;
    reply.content = QStringLiteral("**bold**");
    reply.emotionHint = QStringLiteral("happy");
    list.append(first);
    list.append(reply);
    ChatMessage older1;
    older1.content = QStringLiteral("o1");
    ChatMessage older2;
    older2.content = QStringLiteral("o2");
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    // Prepending two rows raises a single rowsInserted covering rows 0 to 1, ahead of the two rows
    // already appended.
    list.prepend({older1, older2});
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 1);
    EXPECT_EQ(list.count(), 4);

    const QHash<int, QByteArray> roles = list.roleNames();
    // Looks a role up by its QML name, the same way views bind to it.
    const auto value = [&](int row, const QByteArray &role) { return list.data(list.index(row), roles.key(role)); };
    EXPECT_EQ(value(0, "content"), "o1");
    EXPECT_EQ(value(3, "content"), "**bold**");
    EXPECT_EQ(value(3, "role"), "model");
    EXPECT_EQ(value(3, "isUser"), false);
    // Row 2 is the first message, whose role was left at its default, and it reads as the user's.
    EXPECT_EQ(value(2, "isUser"), true);
    EXPECT_EQ(value(3, "emotionHint"), "happy");
    EXPECT_EQ(value(3, "messageId"), reply.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(list.indexOf(reply.id), 3);

    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    ChatMessage grown = reply;
    grown.content = QStringLiteral("**bold** text");
    list.replace(3, grown);
    // A replace with identical data emits nothing, so only the first replace counts. It names only
    // ContentRole.
    list.replace(3, grown); // unchanged: no signal
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{ChatMessageListModel::ContentRole});
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(ControlsViewModelTest, ViewsBindToItsStateAndRows)
{
    // Stored before the model is built, so the model starts out in German.
    QSettings().setValue(QStringLiteral("avatarLanguage.") + user.id, "de-DE");
    ControlsViewModel german(fakeDependencies(recorder));
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("viewModel"), &german);
    QQmlComponent component(&engine);
    // The view binds to the model's message count, its language display name and its waiting flag.
    // The Instantiator builds one object per row, reading the isUser and content roles, and send()
    // goes through the inputText property just as a text field would.
    component.setData(R"(
        import QtQml
        import QtQml.Models
        QtObject {
            property int count: viewModel.messages.count
            property string language: viewModel.recognitionLanguage.displayName
            property bool waiting: viewModel.isWaitingForResponse
            property var rows: []
            property Instantiator bubbles: Instantiator {
                model: viewModel.messages
                delegate: QtObject { property string text: (isUser ? "me: " : "it: ") + content }
                onObjectAdded: (index, object) => rows = rows.concat([object.text])
            }
            function send(text) { viewModel.inputText = text; viewModel.sendMessage() }
        })",
                      QUrl());
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    EXPECT_EQ(view->property("language").toString(), "German");
    QMetaObject::invokeMethod(view.get(), "send", Q_ARG(QVariant, QStringLiteral("Hello there")));
    // Waiting turns true synchronously with the send, before any reply chunk arrives.
    EXPECT_TRUE(view->property("waiting").toBool());
    ASSERT_TRUE(waitUntil([&] { return !german.hasReplyTask(); }, 10s));
    EXPECT_EQ(view->property("count").toInt(), 2);
    EXPECT_FALSE(view->property("waiting").toBool());
    // One row for the user's text and one for the model's reply, each marked by its sender.
    const QStringList rows = view->property("rows").toStringList();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0), "me: Hello there");
    EXPECT_TRUE(rows.at(1).startsWith("it: "));
}
