#include "core/ActiveUser.h"
#include "core/UserSessionTaskManager.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

TEST(UserScopedKeyTest, ScopesByTheActiveUser)
{
    setActiveUserId(std::nullopt);
    EXPECT_EQ(userScopedKey(QStringLiteral("speechRate")), QStringLiteral("speechRate"));
    setActiveUserId(QString());
    EXPECT_EQ(userScopedKey(QStringLiteral("speechRate")), QStringLiteral("speechRate"));
    setActiveUserId(QStringLiteral("abc"));
    EXPECT_EQ(userScopedKey(QStringLiteral("speechRate")), QStringLiteral("speechRate.abc"));
    setActiveUserId(std::nullopt);
}

TEST(UserSessionTaskManagerTest, SameUserKeepsTasksAnotherUserCancelsThem)
{
    UserSessionTaskManager manager;
    LogCapture log;
    CancellationToken first;
    manager.startSession(QStringLiteral("A"));
    manager.registerTask(first);
    manager.startSession(QStringLiteral("A"));
    EXPECT_FALSE(first.isCancelled());
    EXPECT_EQ(manager.taskCount(), 1);

    CancellationToken second;
    manager.registerTask(second);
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
    manager.registerTask(task);
    LogCapture log;
    manager.endSession();
    EXPECT_FALSE(task.isCancelled());
    EXPECT_EQ(manager.taskCount(), 1);

    manager.startSession(QStringLiteral("A"));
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
    const QUuid endedKey = manager.registerTask(ended);
    manager.registerTask(running);
    manager.unregisterTask(endedKey);
    manager.unregisterTask(QUuid::createUuid()); // unknown: nothing
    EXPECT_EQ(manager.taskCount(), 1);
    manager.endSession();
    EXPECT_FALSE(ended.isCancelled());
    EXPECT_TRUE(running.isCancelled());
}
