/*
 * Tests SingleFlight: callers that start while one run is in progress await that run instead of
 * starting their own, each receives the full result or the exception, and once the run ends the
 * flight is idle and a new call starts a fresh run.
 */
#include "platform/AppError.h"
#include "platform/SingleFlight.h"
#include "platform/Tasks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(SingleFlightTest, ConcurrentCallersShareOneRunAndItsResult)
{
    SingleFlight<int> flight;
    int runs = 0;
    auto work = [&]() -> QCoro::Task<int> {
        ++runs;
        co_await sleepFor(20ms);
        // The result encodes the run count: 7 for the first run, 14 for the second.
        co_return 7 * runs;
    };
    QList<int> results;
    auto caller = [&]() -> QCoro::Task<> { results.append(co_await flight.run(work)); };
    for (int i = 0; i < 3; ++i)
        spawn(caller(), QStringLiteral("test"));
    // isRunning() already true shows the first spawned caller started the work before spawn()
    // returned.
    EXPECT_TRUE(flight.isRunning());
    ASSERT_TRUE(waitUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(results, (QList<int>{7, 7, 7}));

    // Once it has ended, the next call runs anew.
    EXPECT_EQ(awaitTask(flight.run(work)), 14);
}

TEST(SingleFlightTest, EveryCallerGetsTheWholeResult)
{
    // A value that moving would empty.
    SingleFlight<QString> flight;
    auto work = []() -> QCoro::Task<QString> {
        co_await sleepFor(10ms);
        co_return QStringLiteral("shared result");
    };
    QStringList results;
    auto caller = [&]() -> QCoro::Task<> {
        const QString result = co_await flight.run(work);
        results.append(result);
    };
    for (int i = 0; i < 3; ++i)
        spawn(caller(), QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([&] { return results.size() == 3; }));
    // Three equal copies show the shared QString reached each caller whole, not moved out to the
    // first.
    EXPECT_EQ(results, QStringList(3, QStringLiteral("shared result")));
}

TEST(SingleFlightTest, EveryCallerGetsTheError)
{
    SingleFlight<void> flight;
    auto failing = []() -> QCoro::Task<> {
        co_await sleepFor(10ms);
        throw AppError(QStringLiteral("refused"));
    };
    int failures = 0;
    auto caller = [&]() -> QCoro::Task<> {
        try {
            co_await flight.run(failing);
        } catch (const AppError &error) {
            failures += error.description() == QLatin1String("refused");
        }
    };
    spawn(caller(), QStringLiteral("test"));
    spawn(caller(), QStringLiteral("test"));
    EXPECT_TRUE(waitUntil([&] { return failures == 2; }));
    // After the failure reaches both callers, the flight is idle again.
    EXPECT_FALSE(flight.isRunning());
}
