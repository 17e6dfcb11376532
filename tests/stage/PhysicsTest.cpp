#include "stage/AvatarPhysicsController.h"

#include "platform/MediaClock.h"

#include <QSettings>
#include <QWindow>

#include <gtest/gtest.h>

namespace {
struct Fall
{
    int approachStep = 0; // 1-based; 0: never
    int landingStep = 0;
    int saves = 0;
    int completions = 0;
    int updates = 0;
};
} // namespace

// The bottom line is y = 0 unless a test moves the visible frame; steps are
// driven by hand, never by the timer.
class PhysicsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        physics.setVisibleFrameSource([this] { return visibleFrame; });
    }

    Fall fallFrom(double y, int maxSteps = 200)
    {
        Fall fall;
        int step = 0;
        physics.onLandingApproach = [&] { fall.approachStep = step; };
        physics.onPhysicsComplete = [&] {
            fall.landingStep = step;
            ++fall.completions;
            fall.saves = QSettings().contains(QStringLiteral("avatarAnchorY")) ? 1 : 0;
        };
        physics.onUpdateGravityCallback = [&] { ++fall.updates; };
        anchor.setPosition({400, y});
        physics.startGravity();
        while (physics.isFalling() && step < maxSteps) {
            ++step;
            physics.gravityStep();
        }
        return fall;
    }

    AvatarAnchorModel anchor{300};
    QWindow window;
    AvatarPhysicsController physics{&anchor, &window};
    std::optional<QRectF> visibleFrame = QRectF(0, 0, 1440, 900);
};

TEST_F(PhysicsTest, FallsUnderGravityAndLandsOnTheBottomLine)
{
    struct Case
    {
        double from;
        int approach;
        int landing;
    };
    for (const Case &c : {Case{100, 26, 27}, Case{300, 46, 47}, Case{500, 60, 61}, Case{5, 1, 6}, Case{0, 1, 1}}) {
        QSettings().clear();
        const Fall fall = fallFrom(c.from);
        EXPECT_EQ(fall.approachStep, c.approach) << "from " << c.from;
        EXPECT_EQ(fall.landingStep, c.landing) << "from " << c.from;
        EXPECT_EQ(fall.completions, 1);
        EXPECT_EQ(fall.saves, 1); // saved before the completion
        EXPECT_EQ(fall.updates, c.landing);
        EXPECT_EQ(anchor.position(), QPointF(400, 0));
        EXPECT_FALSE(anchor.isPhysicsActive());
        EXPECT_FALSE(physics.isFalling());
        EXPECT_EQ(QSettings().value(QStringLiteral("avatarAnchorY")).toDouble(), 0.0);
    }
}

// Each tick runs the steps the time since the last one holds: the fall from
// 500 takes its 61 steps (61/60 s) whether the main thread ticks 10, 20, 60
// or 120 times a second, up to the tick that lands.
TEST_F(PhysicsTest, TheFallTakesTheSameTimeAtAnyTickRate)
{
    for (const double rate : {10.0, 20.0, 60.0, 120.0}) {
        SCOPED_TRACE(rate);
        ManualMediaClock clock;
        int steps = 0;
        physics.onUpdateGravityCallback = [&] { ++steps; };
        anchor.setPosition({400, 500});
        physics.startGravity();
        const double start = clock.now();
        while (physics.isFalling() && clock.now() - start < 5.0) {
            clock.advance(1.0 / rate);
            physics.advance();
        }
        EXPECT_FALSE(physics.isFalling());
        EXPECT_EQ(steps, 61);
        EXPECT_EQ(anchor.position(), QPointF(400, 0));
        EXPECT_GT(clock.now() - start, 61.0 / 60.0 - 1e-9);
        EXPECT_LT(clock.now() - start, 61.0 / 60.0 + 1.0 / rate);
    }

    // A tick after a stall runs a quarter of a second of steps, no more.
    ManualMediaClock clock;
    anchor.setPosition({400, 5000});
    physics.startGravity();
    clock.advance(5.0);
    physics.advance();
    EXPECT_NEAR(physics.velocityY(), 980.0 * 15 / 60, 1e-9);
    EXPECT_TRUE(physics.isFalling());
}

TEST_F(PhysicsTest, MovesOnlyYWithSemiImplicitSteps)
{
    anchor.setPosition({400, 100});
    physics.startGravity();
    EXPECT_TRUE(anchor.isPhysicsActive());
    physics.gravityStep();
    EXPECT_DOUBLE_EQ(physics.velocityY(), 980.0 / 60.0);
    EXPECT_DOUBLE_EQ(anchor.position().y(), 100 - 980.0 / 3600.0);
    EXPECT_EQ(anchor.position().x(), 400);
}

TEST_F(PhysicsTest, ADragStopsTheFallWithoutSaveOrCompletion)
{
    int completions = 0;
    physics.onPhysicsComplete = [&] { ++completions; };
    anchor.setPosition({400, 300});
    physics.startGravity();
    for (int i = 0; i < 10; ++i)
        physics.gravityStep();
    physics.stopGravity();
    EXPECT_FALSE(anchor.isPhysicsActive());
    EXPECT_EQ(physics.velocityY(), 0.0);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("avatarAnchorY")));

    physics.startGravity(); // from rest again
    physics.gravityStep();
    EXPECT_DOUBLE_EQ(physics.velocityY(), 980.0 / 60.0);
}

TEST_F(PhysicsTest, OffEveryScreenTheStepsWaitForOne)
{
    visibleFrame.reset();
    anchor.setPosition({400, 300});
    physics.startGravity();
    for (int i = 0; i < 5; ++i)
        physics.gravityStep();
    EXPECT_EQ(anchor.position(), QPointF(400, 300));
    EXPECT_TRUE(physics.isFalling());
    EXPECT_EQ(physics.velocityY(), 0.0);
}

TEST_F(PhysicsTest, TheFallKeepsTheAvatarInsideTheVisibleFrame)
{
    visibleFrame = QRectF(0, 70, 1440, 830); // a panel at the bottom, a menu bar at the top
    anchor.setPosition({1400, 2000});        // beyond the right edge and above the top
    physics.startGravity();
    physics.gravityStep();
    EXPECT_DOUBLE_EQ(anchor.position().x(), 1440 - 168.75);
    EXPECT_DOUBLE_EQ(anchor.position().y(), 900 - 300); // the avatar's top at the frame's top
    while (physics.isFalling())
        physics.gravityStep();
    EXPECT_EQ(anchor.position(), QPointF(1440 - 168.75, 70));
}

TEST_F(PhysicsTest, ClampPutsTheRightAndTopRulesLast)
{
    const QRectF frame(0, 70, 1440, 830);
    EXPECT_EQ(AvatarPhysicsController::clampToVisibleFrame(frame, {-20, 100}, {168.75, 300}), QPointF(0, 100));
    EXPECT_EQ(AvatarPhysicsController::clampToVisibleFrame(frame, {100, 10}, {168.75, 300}), QPointF(100, 70));
    // Larger than the frame: the right and top edges win.
    EXPECT_EQ(AvatarPhysicsController::clampToVisibleFrame(frame, {0, 70}, {2000, 1000}), QPointF(-560, -100));
}
