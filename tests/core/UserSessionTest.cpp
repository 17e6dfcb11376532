/*
 * Tests two per-user pieces: userScopedKey, which suffixes a settings key with the active user's
 * id, and UserSessionTaskManager, which holds the cancellation tokens of the current user's
 * session. Key tests set the global active user and reset it to none at the end. Task tests show
 * that a new session for the same user keeps tasks, while another user or endSession cancels them
 * all. The logged count includes tokens that were already cancelled.
 */
#include "core/ActiveUser.h"
#include "core/UserSessionTaskManager.h"

#include "platform/Log.h"

#include <QSettings>

#include <gtest/gtest.h>

TEST(UserScopedKeyTest, ScopesByTheActiveUser)
{
    struct Case
    {
        std::optional<QString> userId;
        QString key;
    };
    // No user and an empty id both give the plain key. Otherwise the key becomes key.id, with
    // slash, backslash and percent percent-encoded while characters such as | and @ stay. So a%2Fb
    // becomes a%252Fb and stays distinct from a/b.
    const QList<Case> cases = {
        {std::nullopt, "speechRate"},
        {QString(), "speechRate"},
        {"abc", "speechRate.abc"},
        // Ordinary ids keep the keys they always had.
        {"3f2b9c1e-8d4a-4e6b-9a7c-1d2e3f4a5b6c", "speechRate.3f2b9c1e-8d4a-4e6b-9a7c-1d2e3f4a5b6c"},
        {"google-oauth2|1084.7@x", "speechRate.google-oauth2|1084.7@x"},
        // Group separators, and the escape character itself, are escaped.
        {"a/b", "speechRate.a%2Fb"},
        {"a\\b", "speechRate.a%5Cb"},
        {"/", "speechRate.%2F"},
        {"a%2Fb", "speechRate.a%252Fb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.userId.value_or("(none)").toStdString());
        setActiveUserId(c.userId);
        EXPECT_EQ(userScopedKey(QStringLiteral("speechRate")), c.key);
    }
    setActiveUserId(std::nullopt);
}

// Each user's value stays one key of its own: no id makes a settings group
// or reaches another user's key.
TEST(UserScopedKeyTest, IdsWithSeparatorsKeepTheirOwnValues)
{
    QSettings settings;
    settings.clear();
    // Ids whose keys must stay apart: a/b against a%2Fb, and leading, trailing or doubled slashes.
    const QStringList ids = {"a", "a/b", "a\\b", "a//b", "a%2Fb", "/a", "a/"};
    for (qsizetype i = 0; i < ids.size(); ++i) {
        setActiveUserId(ids.at(i));
        settings.setValue(userScopedKey(QStringLiteral("speechRate")), double(i));
    }
    // After sync, no groups and exactly one key per id show that each id got a flat key of its
    // own. Reading back under each id finds that id's own index.
    settings.sync();
    EXPECT_EQ(settings.childGroups(), QStringList());
    EXPECT_EQ(settings.allKeys().size(), ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        setActiveUserId(ids.at(i));
        EXPECT_EQ(settings.value(userScopedKey(QStringLiteral("speechRate"))).toDouble(), double(i))
            << ids.at(i).toStdString();
    }
    setActiveUserId(std::nullopt);
    settings.clear();
}

TEST(UserSessionTaskManagerTest, SameUserKeepsTasksAnotherUserCancelsThem)
{
    UserSessionTaskManager manager;
    LogCapture log;
    CancellationToken first;
    // Starting again for the same user keeps the registered task, though the start is logged a
    // second time.
    manager.startSession(QStringLiteral("A"));
    manager.registerTask(first);
    manager.startSession(QStringLiteral("A"));
    EXPECT_FALSE(first.isCancelled());
    EXPECT_EQ(manager.taskCount(), 1);

    CancellationToken second;
    manager.registerTask(second);
    // Switching to B cancels both tokens and empties the list, logging the switch, the count and
    // the new start in that order.
    manager.startSession(QStringLiteral("B"));
    EXPECT_TRUE(first.isCancelled());
    EXPECT_TRUE(second.isCancelled());
    EXPECT_EQ(manager.taskCount(), 0);
    EXPECT_EQ(manager.currentUserId(), QStringLiteral("B"));
    EXPECT_EQ(log.lines(),
              (QStringList{QStringLiteral("✅ UserSessionTaskManager: Session started for user A"),
                           QStringLiteral("✅ UserSessionTaskManager: Session started for user A"),
                           QStringLiteral("🔄 UserSessionTaskManager: User switched from A to B, cancelling tasks"),
                           QStringLiteral("🛑 UserSessionTaskManager: Cancelled 2 task(s)"),
                           QStringLiteral("✅ UserSessionTaskManager: Session started for user B")}));
}

TEST(UserSessionTaskManagerTest, EndingASessionCountsFinishedTasksToo)
{
    UserSessionTaskManager manager;
    manager.startSession(QStringLiteral("A"));
    CancellationToken finished;
    finished.cancel(); // stands for a task that has ended
    CancellationToken running;
    // Both tokens are counted in the cancelled total, even the one cancelled beforehand, as the
    // logged 2 shows.
    manager.registerTask(finished);
    manager.registerTask(running);
    LogCapture log;
    manager.endSession();
    EXPECT_TRUE(running.isCancelled());
    EXPECT_EQ(manager.taskCount(), 0);
    EXPECT_FALSE(manager.currentUserId());
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("🔄 UserSessionTaskManager: Ending session, cancelling all tasks"),
                                        QStringLiteral("🛑 UserSessionTaskManager: Cancelled 2 task(s)")}));
}

TEST(UserSessionTaskManagerTest, NoSessionOrNoTasksDoNothing)
{
    UserSessionTaskManager manager;
    CancellationToken task;
    // A task can be registered with no session; endSession without one leaves it registered and
    // not cancelled.
    manager.registerTask(task);
    LogCapture log;
    manager.endSession();
    EXPECT_FALSE(task.isCancelled());
    EXPECT_EQ(manager.taskCount(), 1);

    manager.startSession(QStringLiteral("A"));
    // Once the tasks are gone, a second cancelAllTasks logs nothing.
    manager.cancelAllTasks();
    log.clear();
    manager.cancelAllTasks();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(UserSessionTaskManagerTest, UnregisteredTasksAreNoLongerCancelled)
{
    UserSessionTaskManager manager;
    manager.startSession(QStringLiteral("A"));
    CancellationToken ended;
    CancellationToken running;
    // registerTask returns a key. Unregistering with it removes that task, so endSession leaves it
    // alone, and an unknown key changes nothing.
    const QUuid endedKey = manager.registerTask(ended);
    manager.registerTask(running);
    manager.unregisterTask(endedKey);
    manager.unregisterTask(QUuid::createUuid()); // unknown: nothing
    EXPECT_EQ(manager.taskCount(), 1);
    manager.endSession();
    EXPECT_FALSE(ended.isCancelled());
    EXPECT_TRUE(running.isCancelled());
}
