/*
 * Tests the cancellation token: copies share one cancelled state and fire each callback once, a
 * cancellable sleep ends early, and a spawned task's error is written to the log rather than
 * dropped.
 */
#include "platform/AppError.h"
#include "platform/CancellationToken.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

TEST(CancellationTokenTest, CopiesShareOneStateAndCallbacksFireOnce)
{
    CancellationToken token;
    const CancellationToken copy = token;
    QObject context;
    int calls = 0;
    copy.onCancelled(&context, [&] { ++calls; });

    EXPECT_NO_THROW(token.throwIfCancelled());
    token.cancel();
    // The second cancel() must not run the callback again, so calls stays 1.
    token.cancel();

    EXPECT_TRUE(copy.isCancelled());
    EXPECT_THROW(copy.throwIfCancelled(), CancellationError);
    EXPECT_EQ(calls, 1);

    int late = 0; // registering after the fact still runs, once, from the loop
    token.onCancelled(&context, [&] { ++late; });
    EXPECT_TRUE(waitUntil([&] { return late == 1; }));
}

TEST(CancellationTokenTest, SleepEndsEarlyWhenCancelled)
{
    CancellationToken token;
    // The lambda captures a copy, which shares state with the token the sleep waits on.
    QTimer::singleShot(20, [token] { token.cancel(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(awaitTask(sleepFor(10s, token)), CancellationError);
    // Cancelled at about 20 ms, the 10 s sleep must end well under 5000 ms.
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(CancellationTokenTest, SpawnedTaskErrorsAreLoggedNotLost)
{
    LogCapture log;
    bool done = false;
    spawn([](bool &flag) -> QCoro::Task<> {
        co_await sleepFor(1ms);
        flag = true;
        throw AppError(QStringLiteral("boom"));
    }(done), QStringLiteral("Worker"));
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("❌ Worker: boom")); }));
    EXPECT_TRUE(done);
}
