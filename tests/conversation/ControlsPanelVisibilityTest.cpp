#include "conversation/controls/ControlsPanelVisibility.h"

#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
using State = ControlsPanelVisibility::State;

// The panel's visibility on driven time: `reason` is whether anything keeps
// the panel up (hover, typed text, messages, recording).
class ControlsPanelVisibilityTest : public ::testing::Test
{
protected:
    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    bool reason = false;
    ControlsPanelVisibility visibility{[this] { return reason; }};
    QSignalSpy fronts{&visibility, &ControlsPanelVisibility::orderFrontRequested};
    QSignalSpy resigns{&visibility, &ControlsPanelVisibility::hiddenAfterDelay};
};

TEST_F(ControlsPanelVisibilityTest, ShowsAtOnceAndHidesATenthOfASecondAfterTheLastReason)
{
    EXPECT_EQ(visibility.state(), State::hidden);
    reason = true;
    visibility.update();
    EXPECT_EQ(visibility.state(), State::shown);
    EXPECT_TRUE(visibility.isShown());
    EXPECT_EQ(fronts.count(), 1);

    reason = false;
    visibility.update();
    EXPECT_EQ(visibility.state(), State::hidePending);
    EXPECT_TRUE(visibility.isShown()); // alpha unchanged while pending
    timers.advance(0.099);
    EXPECT_TRUE(visibility.isShown());
    timers.advance(0.002);
    EXPECT_EQ(visibility.state(), State::hidden);
    EXPECT_EQ(resigns.count(), 1);
}

TEST_F(ControlsPanelVisibilityTest, AReasonAtTheTimersFiringKeepsThePanelUp)
{
    // The pointer leaves the avatar and reaches the panel within 0.1 s: the
    // panel's own hover is the reason at the re-test.
    reason = true;
    visibility.update();
    reason = false;
    visibility.update();
    timers.advance(0.05);
    reason = true; // nothing re-evaluates here, only the timer's re-test
    timers.advance(0.06);
    EXPECT_EQ(visibility.state(), State::shown);
    EXPECT_EQ(resigns.count(), 0);

    // A reason before the timer fires cancels it.
    reason = false;
    visibility.update();
    reason = true;
    visibility.update();
    EXPECT_EQ(visibility.state(), State::shown);
    EXPECT_EQ(timers.pendingCount(), 0);
    EXPECT_EQ(fronts.count(), 2);
}

TEST_F(ControlsPanelVisibilityTest, ANewPanelHidesOnceWithoutShowing)
{
    visibility.update();
    EXPECT_EQ(visibility.state(), State::hidePending);
    EXPECT_FALSE(visibility.isShown());
    timers.advance(0.1);
    EXPECT_EQ(visibility.state(), State::hidden);
    EXPECT_EQ(resigns.count(), 1);
    EXPECT_EQ(fronts.count(), 0);
}

TEST_F(ControlsPanelVisibilityTest, DraggingOrFallingHidesAtOnceAndSettlesAfterwards)
{
    reason = true;
    visibility.update();
    QSignalSpy changes(&visibility, &ControlsPanelVisibility::shownChanged);

    visibility.setSuppressed(true);
    EXPECT_EQ(visibility.state(), State::suppressed);
    EXPECT_FALSE(visibility.isShown());
    // Every evaluation meanwhile keeps it hidden, even with a reason.
    visibility.update();
    EXPECT_EQ(visibility.state(), State::suppressed);
    EXPECT_EQ(changes.count(), 1);

    visibility.setSuppressed(false);
    timers.advance(0.09);
    EXPECT_FALSE(visibility.isShown());
    timers.advance(0.02);
    EXPECT_EQ(visibility.state(), State::shown);

    // Released without a reason: hide pending, then hidden.
    visibility.setSuppressed(true);
    reason = false;
    visibility.setSuppressed(false);
    timers.advance(0.1);
    EXPECT_EQ(visibility.state(), State::hidePending);
    timers.advance(0.1);
    EXPECT_EQ(visibility.state(), State::hidden);
}

TEST_F(ControlsPanelVisibilityTest, ADragDuringAPendingHideLetsTheHideRun)
{
    reason = true;
    visibility.update();
    reason = false;
    visibility.update();
    visibility.setSuppressed(true); // only the alpha
    EXPECT_EQ(visibility.state(), State::hidePending);
    timers.advance(0.1);
    EXPECT_EQ(resigns.count(), 1);
    EXPECT_EQ(visibility.state(), State::suppressed);
}
} // namespace
