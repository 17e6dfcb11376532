/*
 * Tests media timers on a manual clock and on the real event loop: manual timers fire in due-time
 * order as advance() moves the clock, callbacks may stop or restart timers, destroyed contexts
 * silence their timers, and a real timer may even destroy itself from its callback.
 */
#include "support/TestSupport.h"

#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"

#include <QObject>

#include <gtest/gtest.h>

namespace {
TEST(MediaTimerTest, ManualTimersFireInTimeOrderAtTheirOwnTimes)
{
    ManualMediaClock clock(100.0);
    ManualMediaTimers timers(clock);
    QObject context;
    QList<std::pair<QString, double>> fired;
    MediaTimer repeating;
    repeating.start(0.5, true, &context, [&] { fired.append({"tick", clock.now()}); });
    MediaTimer::singleShot(0.7, &context, [&] { fired.append({"task", clock.now()}); });
    MediaTimer once;
    once.start(1.0, false, &context, [&] {
        fired.append({"once", clock.now()});
        repeating.invalidate(); // a callback may stop another timer
    });
    // Advancing 2.0 from 100.0 fires the tick at 100.5, the task at 100.7 and once at 101.0;
    // once's callback invalidates repeating, so no later tick fires.
    timers.advance(2.0);
    // At 101.0 the one-shot was scheduled before the tick's second pass was.
    EXPECT_EQ(fired, (QList<std::pair<QString, double>>{{"tick", 100.5}, {"task", 100.7}, {"once", 101.0}}));
    EXPECT_EQ(clock.now(), 102.0);
    EXPECT_FALSE(once.isValid());
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(MediaTimerTest, ManualTimersRespectTheirContextAndRestarts)
{
    ManualMediaClock clock;
    ManualMediaTimers timers(clock);
    int calls = 0;
    auto context = std::make_unique<QObject>();
    MediaTimer timer;
    timer.start(1.0, true, context.get(), [&] {
        ++calls;
        timer.start(3.0, false, context.get(), [&] { calls += 10; }); // restart from inside
    });
    timers.advance(1.0);
    EXPECT_EQ(calls, 1);
    // The restart replaced the 1.0 repeating schedule with a 3.0 one-shot counted from the firing
    // time.
    EXPECT_EQ(timers.nextDueTime(), clock.now() + 3.0);
    MediaTimer::singleShot(0.5, context.get(), [&] { calls += 100; });
    context.reset();
    // With context destroyed, neither the restarted timer nor the 0.5 single shot runs, so calls
    // stays 1.
    timers.advance(10.0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(timer.isValid());
}

TEST(MediaTimerTest, RealTimersRunOnTheEventLoop)
{
    QObject context;
    int ticks = 0;
    bool shot = false;
    MediaTimer repeating;
    repeating.start(0.01, true, &context, [&] {
        if (++ticks == 3)
            repeating.invalidate();
    });
    MediaTimer::singleShot(0.02, &context, [&] { shot = true; });
    EXPECT_TRUE(waitUntil([&] { return ticks == 3 && shot; }));
    // Waiting 50 ms more confirms the invalidated timer does not tick a fourth time.
    processEventsFor(50ms);
    EXPECT_EQ(ticks, 3);

    // A timer whose callback destroys it.
    auto owned = std::make_unique<MediaTimer>();
    bool fired = false;
    owned->start(0.01, true, &context, [&] {
        fired = true;
        owned.reset();
    });
    EXPECT_TRUE(waitUntil([&] { return fired; }));
    EXPECT_FALSE(owned);
}
} // namespace
