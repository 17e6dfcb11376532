/*
 * Checks how AnimationStateHelper times animations on an avatar stage. It covers random idles
 * scheduled 20 to 60 s apart, configs played with completion callbacks, physics animations started
 * by tags, stopping and returning to the default idle, and the automatic blink chain.
 * AvatarStageTest provides the helper and a host that records frame-rate boosts and restores and
 * holds the gender, scene and face. It also provides a driver whose run advances a manual clock
 * and fires due timers. Each test writes a catalogue and clip files before setUpStage, then
 * advances time and checks Armature players, the helper's timers and keys, and captured log lines.
 */
#include "StageFixtures.h"

#include "platform/Log.h"
#include "scene/AnimationPlayer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/AnimationStateHelper.h"
#include "stage/FacialAnimationManager.h"
#include "stage/StageRandom.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

namespace {
using G = std::tuple<QString, QString, double>;
// Name of the default idle; the random idle tests rely on it never being the one picked.
const QString defaultIdle = QStringLiteral("F_Standing_Idle_001");

class AnimationStateHelperTest : public AvatarStageTest
{
protected:
    void SetUp() override
    {
        // The default idle has female and male variants, F_Idle_Look is the only female-only idle
        // and Idle_Sway the only universal one. Float and Land carry the drag tags, and 'cheer' is
        // set on groups in two categories.
        writeCatalogue({
            animationGroup(defaultIdle, "Idle", {G{defaultIdle, "female", -1}, G{defaultIdle, "male", -1}}),
            animationGroup("F_Idle_Look", "Idle", {G{"F_Idle_Look", "female", 1}}),
            animationGroup("Idle_Sway", "Idle", {G{"Idle_Sway", "universal", -1}}),
            animationGroup("Float", "Motion", {G{"Float", "universal", -1}}, {"state_floating"}),
            animationGroup("Land", "Motion", {G{"Land", "universal", 1}}, {"state_landing"}),
            animationGroup("F_Dance", "Dance", {G{"F_Dance", "female", 2}}),
            animationGroup("F_Forever", "Dance", {G{"F_Forever", "female", -1}}),
            animationGroup("Cheer", "Motion", {G{"Cheer", "universal", 1}}, {"cheer"}),
            animationGroup("Cheer_Other", "Other", {G{"Cheer_Other", "universal", 1}}, {"cheer"}),
        });
        // Every clip lasts one second except the default idle's two, which makes the completion
        // times below predictable.
        resources.writeAnimationFile("Female", "Idle", defaultIdle, {{"mixamo.com", 2.0f}});
        resources.writeAnimationFile("Male", "Idle", defaultIdle, {{"mixamo.com", 2.0f}});
        resources.writeAnimationFile("Female", "Idle", "F_Idle_Look", {{"", 1.0f}});
        resources.writeAnimationFile("Universal", "Idle", "Idle_Sway", {{"", 1.0f}});
        resources.writeAnimationFile("Universal", "Motion", "Float", {{"", 1.0f}});
        resources.writeAnimationFile("Universal", "Motion", "Land", {{"", 1.0f}});
        resources.writeAnimationFile("Universal", "Motion", "Cheer", {{"", 1.0f}});
        resources.writeAnimationFile("Universal", "Other", "Cheer_Other", {{"", 1.0f}});
        resources.writeAnimationFile("Female", "Dance", "F_Dance", {{"", 1.0f}});
        resources.writeAnimationFile("Female", "Dance", "F_Forever", {{"", 1.0f}});
        // Only 'whee' has the state_floating tag, so starting the floating animation applies it
        // and the landing later resets the face to neutral.
        resources.writeEmotions(QJsonObject{
            {"emotions",
             QJsonObject{{"neutral", QJsonObject{{"displayName", "Neutral"}, {"icon", "face.smiling"},
                                                 {"blendShapes", QJsonObject{{"browInnerUp", 0.0}}}}},
                         {"whee", QJsonObject{{"displayName", "Whee"},
                                              {"icon", "wind"},
                                              {"tags", QJsonArray{"state_floating"}},
                                              {"blendShapes", QJsonObject{{"mouthSmileLeft", 1.0}}}}}}}});

        // setUpStage builds the helper from the files above; the callback appends each reported
        // playing state so tests can check the order of reports.
        setUpStage();
        helper->setOnAnimationStateChanged([this](bool playing) { states.append(playing); });
        // Players are looked up on the driver scene's Armature node.
        armature = driver.scene->rootNode()->childNamed("Armature");
    }

    // Rewrites the catalogue; the manager reads it on its next query, so a test can narrow it
    // after SetUp.
    void writeCatalogue(const QJsonArray &groups) { resources.writeAnimations(groups); }

    AnimationConfig config(const QString &groupId, float repeatCount)
    {
        // The group id doubles as the filename, speed is 1 and only female is listed.
        return AnimationConfig{groupId, groupId, repeatCount, 1.0, {AvatarGender::female}};
    }

    // Plays a config as the controls panel does: standard completion.
    void playFromPanel(const QString &groupId, float repeatCount)
    {
        helper->applyAnimationConfig(driver.scene, AnimationCategory::dance, host.gender, config(groupId, repeatCount),
                                     {}, false, helper->standardCompletion());
    }

    // Seconds until the next timer, from the log line of a scheduled idle.
    static double scheduledDelay(const LogCapture &log)
    {
        // Matches the exact scheduling log line; the captured number is the delay in seconds.
        static const QRegularExpression line(QStringLiteral("^⏰ Scheduled next random idle animation in ([0-9.]+)s$"));
        for (const QString &text : log.lines()) {
            const auto match = line.match(text);
            if (match.hasMatch())
                return match.captured(1).toDouble();
        }
        // -1 means no schedule was logged while the capture lived.
        return -1.0;
    }

    std::shared_ptr<SceneNode> armature;
    QList<bool> states;
};

TEST_F(AnimationStateHelperTest, RandomIdleIsScheduledBetweenTwentyAndSixtySeconds)
{
    // Thirty draws, each checked against the 20–60 s range and against the timer actually set.
    for (int i = 0; i < 30; ++i) {
        LogCapture log;
        helper->scheduleNextRandomIdle();
        const double delay = scheduledDelay(log);
        EXPECT_GE(delay, 20.0);
        EXPECT_LE(delay, 60.0);
        ASSERT_TRUE(driver.timers.nextDueTime());
        // The due time minus now must match the logged delay within 0.05 s, allowing for the
        // rounded number in the log.
        EXPECT_NEAR(*driver.timers.nextDueTime() - driver.now(), delay, 0.05);
    }
    // Rescheduling replaces the pending timer.
    EXPECT_EQ(driver.timers.pendingCount(), 1);
}

TEST_F(AnimationStateHelperTest, RandomIdlePlaysOnceThenTheNextIsScheduled)
{
    // Scheduling happens before the capture, so the loop only waits for the play line.
    helper->scheduleNextRandomIdle();
    LogCapture log;
    // Up to 121 half-second steps cover 60.5 s, past the longest delay; the loop stops as soon as
    // a random idle is logged.
    for (int i = 0; i < 121 && !log.contains("🎲"); ++i)
        driver.run(0.5);
    // Only the female-only idle qualifies (the default idle never does).
    EXPECT_TRUE(log.lines().contains("🎲 Playing random idle animation: F_Idle_Look"));
    EXPECT_TRUE(helper->isPlayingRandomAnimation());
    EXPECT_FALSE(helper->hasRandomIdleTimer());
    ASSERT_TRUE(armature->animationPlayer("F_Idle_Look"));
    // The random idle is played with exactly one repeat.
    EXPECT_EQ(armature->animationPlayer("F_Idle_Look")->repeatCount(), 1.0);
    // No frame-rate boost and no state report for random idles.
    EXPECT_EQ(host.boosts, 0);
    EXPECT_TRUE(states.isEmpty());

    // Scheduling while it plays does nothing.
    {
        LogCapture quiet;
        helper->scheduleNextRandomIdle();
        EXPECT_EQ(scheduledDelay(quiet), -1.0);
    }
    // F_Idle_Look lasts 1 s, so 1.2 s later it has ended once through its completion event, not
    // the early fade-out, and a new random idle timer is armed.
    driver.run(1.2);
    EXPECT_FALSE(helper->isPlayingRandomAnimation());
    EXPECT_TRUE(helper->hasRandomIdleTimer());
    EXPECT_EQ(log.count("^^^^^^^^^^ COMPLETE EVENT"), 1);
    EXPECT_EQ(log.count("^^^^^^^^^^ FADE OUT EVENT"), 0);
    // Another half second lets the finished player fade out and leave the node.
    driver.run(0.5);
    EXPECT_FALSE(armature->animationPlayer("F_Idle_Look"));
}

TEST_F(AnimationStateHelperTest, RandomIdleOfAForeverFilePlaysOnce)
{
    // A male host rules out F_Idle_Look, leaving the universal Idle_Sway, whose catalogue entry
    // repeats forever.
    host.gender = AvatarGender::male;
    helper->scheduleNextRandomIdle();
    LogCapture log;
    for (int i = 0; i < 121 && !log.contains("🎲"); ++i)
        driver.run(0.5);
    EXPECT_TRUE(log.lines().contains("🎲 Playing random idle animation: Idle_Sway"));
    // It still ends after one 1 s pass, and the single schedule line logged is the timer armed
    // once it ends.
    driver.run(1.2);
    EXPECT_FALSE(helper->isPlayingRandomAnimation());
    EXPECT_TRUE(helper->hasRandomIdleTimer());
    EXPECT_EQ(log.count("⏰ Scheduled next random idle animation in "), 1);
}

TEST_F(AnimationStateHelperTest, OnlyTheDefaultIdleKeepsRescheduling)
{
    // Only the default idle is left, so each timer that fires finds no candidate.
    writeCatalogue({animationGroup(defaultIdle, "Idle", {G{defaultIdle, "female", -1}})});
    helper->scheduleNextRandomIdle();
    LogCapture log;
    // 125 s in 1 s steps: even at the 60 s maximum delay, two fires happen, each logging the
    // warning and arming another timer.
    driver.run(125.0, 1.0);
    EXPECT_GE(log.count("⚠️ AnimationStateHelper: No random idle animations available"), 2);
    EXPECT_TRUE(helper->hasRandomIdleTimer());
}

TEST_F(AnimationStateHelperTest, ConfigRepeatedTwiceCompletesAfterTheSecondPass)
{
    LogCapture log;
    // Two passes of a 1 s clip, so completion is due near 2 s.
    playFromPanel("F_Dance", 2.0f);
    EXPECT_EQ(helper->currentRandomAnimationKey(), "F_Dance");
    const auto player = armature->animationPlayer("F_Dance");
    ASSERT_TRUE(player);
    // Both blends are 0.3 s.
    EXPECT_EQ(player->blendInDuration(), 0.3);
    EXPECT_EQ(player->blendOutDuration(), 0.3);
    // The logged duration is that of one pass.
    EXPECT_TRUE(log.lines().contains("✅ AnimationStateHelper: Playing F_Dance for 1.00s"));
    EXPECT_TRUE(log.lines().contains("ℹ️ AnimationStateHelper: Player info for key 'F_Dance' (source: F_Dance)"));
    EXPECT_TRUE(log.lines().contains("   • beginTime: n/a"));

    // At 1.5 s, inside the second pass, nothing has completed and the frame rate is not yet
    // restored.
    driver.run(1.5);
    EXPECT_EQ(log.count("^^^^^^^^^^ COMPLETE EVENT"), 0);
    EXPECT_EQ(host.restores, 0);
    // By 2.1 s the completion event has fired once, and the early fade-out never fired for this
    // finite count.
    driver.run(0.6);
    EXPECT_EQ(log.count("^^^^^^^^^^ FADE OUT EVENT"), 0);
    EXPECT_EQ(log.count("^^^^^^^^^^ COMPLETE EVENT"), 1);
    EXPECT_TRUE(log.contains("   • repeatsRemaining: 0.0"));
    EXPECT_TRUE(log.contains("   • expected local time: 0.990 sec"));
    // The standard completion reports not playing, restores the frame rate, clears the key,
    // re-arms both timers and reuses the default idle player still on the node.
    EXPECT_EQ(states, QList<bool>{false});
    EXPECT_EQ(host.restores, 1);
    EXPECT_FALSE(helper->currentRandomAnimationKey());
    EXPECT_TRUE(helper->hasRandomIdleTimer());
    EXPECT_TRUE(helper->hasAutomaticBlinkTimer());
    EXPECT_TRUE(log.lines().contains("✅ AnimationStateHelper: Default idle animation already playing, reusing existing player"));
    // The finished player fades out and leaves the node.
    EXPECT_FALSE(armature->animationPlayer("F_Dance"));
    // The reused default idle fades back in over 0.3 s.
    EXPECT_EQ(armature->animationPlayer(defaultIdle)->blendInDuration(), 0.3);
}

TEST_F(AnimationStateHelperTest, ForeverConfigPlaysOnceReturningAtNinetyEightPercent)
{
    LogCapture log;
    // An infinite count from the panel is played as a single pass.
    playFromPanel("F_Forever", std::numeric_limits<float>::infinity());
    EXPECT_EQ(armature->animationPlayer("F_Forever")->repeatCount(), 1.0);
    // 0.975 s is still short of 98 % of the 1 s clip.
    driver.run(0.975);
    EXPECT_TRUE(states.isEmpty());
    // A 0.01 s step moves to 0.985 s, past 98 %.
    driver.run(0.01, 0.01);
    // 98 %: back to the idle without the timers.
    EXPECT_EQ(log.count("^^^^^^^^^^ FADE OUT EVENT"), 1);
    EXPECT_TRUE(log.contains("   • repeatsRemaining: 0.0"));
    EXPECT_EQ(states, QList<bool>{false});
    EXPECT_FALSE(helper->hasRandomIdleTimer());
    // The early return reports not playing but arms no random idle timer and does not restore the
    // frame rate.
    EXPECT_EQ(host.restores, 0);
    // 0.1 s more passes 99 %, where the standard completion adds the second report, the timer and
    // the restore.
    driver.run(0.1);
    // 99 %: the standard completion.
    EXPECT_EQ(log.count("^^^^^^^^^^ COMPLETE EVENT"), 1);
    EXPECT_TRUE(log.contains("   • repeatsRemaining: -1.0"));
    EXPECT_EQ(states, (QList<bool>{false, false}));
    EXPECT_TRUE(helper->hasRandomIdleTimer());
    EXPECT_EQ(host.restores, 1);
}

TEST_F(AnimationStateHelperTest, ReplacedAnimationFadesOutWithoutItsCompletion)
{
    // Counts calls to the first animation's own completion.
    int firstCompletions = 0;
    helper->applyAnimationConfig(driver.scene, AnimationCategory::dance, host.gender, config("F_Dance", 1.0f), {},
                                 false, [&] { ++firstCompletions; });
    const auto first = armature->animationPlayer("F_Dance");
    driver.run(0.5);
    // Half way through the first, a second panel animation starts.
    playFromPanel("F_Forever", 1.0f);
    EXPECT_FALSE(armature->animationPlayer("F_Dance"));
    // The replaced player is removed from the node and stopped at once.
    EXPECT_FALSE(first->isPlaying());
    driver.run(2.0);
    // Two seconds later its completion has still never run; the one restore comes from F_Forever's
    // standard completion.
    EXPECT_EQ(firstCompletions, 0);
    EXPECT_EQ(host.restores, 1);
}

TEST_F(AnimationStateHelperTest, FailedPlaybackCompletesAtOnce)
{
    struct Case
    {
        std::shared_ptr<Scene> scene;
        QString groupId;
        QString line;
    };
    // One scene has no Armature, and one group id has no catalogue entry.
    const QList<Case> cases = {
        {makeAvatarScene(testBlendShapes(), false), "F_Dance", "⚠️ AnimationStateHelper: Armature not found"},
        {driver.scene, "Nothing", "⚠️ AnimationStateHelper: Failed to apply animation Nothing"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        int completions = 0;
        helper->applyAnimationConfig(c.scene, AnimationCategory::dance, host.gender, config(c.groupId, 1.0f), {},
                                     false, [&] { ++completions; });
        // Either way the completion runs exactly once during the call, before any time passes.
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(log.lines().contains(c.line));
    }
}

TEST_F(AnimationStateHelperTest, DragFloatsUntilTheLandingReplacesIt)
{
    // Both timers are armed first so the drag can be seen cancelling them.
    helper->scheduleNextRandomIdle();
    helper->scheduleAutomaticBlink();
    LogCapture log;
    // Floating boosts the frame rate, reports playing and cancels both timers.
    helper->playAnimation("state_floating");
    EXPECT_EQ(host.boosts, 1);
    EXPECT_EQ(states, QList<bool>{true});
    EXPECT_FALSE(helper->hasRandomIdleTimer());
    EXPECT_FALSE(helper->hasAutomaticBlinkTimer());
    EXPECT_EQ(helper->currentPhysicsAnimationKey(), "Float");
    const auto floating = armature->animationPlayer("Float");
    ASSERT_TRUE(floating);
    EXPECT_EQ(floating->repeatCount(), std::numeric_limits<double>::infinity());
    // The infinite loop carries no events, so only the landing ends it.
    EXPECT_TRUE(floating->events().empty());
    EXPECT_TRUE(log.lines().contains("🎭 Applying emotion 'whee' → onFaceStateChanged(true)"));

    // Five seconds on, the loop still plays and no event has fired.
    driver.run(5.0);
    EXPECT_TRUE(floating->isPlaying());
    EXPECT_EQ(log.count("^^^^^^^^^^"), 0);

    // The landing boosts again and becomes the current random animation.
    helper->playAnimation("state_landing");
    EXPECT_EQ(host.boosts, 2);
    EXPECT_EQ(helper->currentRandomAnimationKey(), "Land");
    EXPECT_TRUE(log.lines().contains("🎭 Reset to neutral → onFaceStateChanged(false)"));
    // The landing replaces the floating loop at once: it fades out under the
    // landing's blend-in instead of playing on beneath it.
    EXPECT_FALSE(armature->animationPlayer("Float"));
    EXPECT_FALSE(floating->isPlaying());
    // The physics key still names Float until the delayed removal runs.
    EXPECT_EQ(helper->currentPhysicsAnimationKey(), "Float");
    // 0.49 s is just before the 0.5 s removal delay; the next 0.02 s passes it.
    driver.run(0.49);
    EXPECT_FALSE(log.contains("🛑 Removing floating physics animation"));
    driver.run(0.02);
    // The delayed removal finds it gone and leaves the landing current.
    EXPECT_TRUE(log.lines().contains("🛑 Removing floating physics animation after 0.5s: Float"));
    EXPECT_FALSE(helper->currentPhysicsAnimationKey());
    EXPECT_EQ(helper->currentRandomAnimationKey(), "Land");
    EXPECT_TRUE(armature->animationPlayer("Land"));
    // Land is 1 s long, so within the next second its completion fires, restoring the frame rate
    // and both timers.
    driver.run(1.0);
    EXPECT_EQ(log.count("^^^^^^^^^^ COMPLETE EVENT"), 1);
    EXPECT_EQ(host.restores, 1);
    EXPECT_FALSE(helper->currentRandomAnimationKey());
    EXPECT_TRUE(helper->hasRandomIdleTimer());
    EXPECT_TRUE(helper->hasAutomaticBlinkTimer());
}

TEST_F(AnimationStateHelperTest, DragDuringARandomIdleReplacesTheIdle)
{
    helper->scheduleNextRandomIdle();
    LogCapture log;
    // Waits, as in the tests above, for a random idle to start.
    for (int i = 0; i < 121 && !log.contains("🎲"); ++i)
        driver.run(0.5);
    ASSERT_TRUE(helper->isPlayingRandomAnimation());
    const auto idle = armature->animationPlayer("F_Idle_Look");
    ASSERT_TRUE(idle);

    // The drag replaces the playing idle at once.
    helper->playAnimation("state_floating");
    EXPECT_FALSE(armature->animationPlayer("F_Idle_Look"));
    EXPECT_FALSE(idle->isPlaying());
    // The current random key moves to the floating animation.
    EXPECT_EQ(helper->currentRandomAnimationKey(), "Float");
    // The idle never reaches its end, so nothing re-arms random idles while
    // the avatar floats.
    driver.run(5.0);
    EXPECT_EQ(log.count("^^^^^^^^^^"), 0);
    EXPECT_FALSE(helper->isPlayingRandomAnimation());
    EXPECT_FALSE(helper->hasRandomIdleTimer());
    EXPECT_TRUE(armature->animationPlayer("Float")->isPlaying());
}

TEST_F(AnimationStateHelperTest, TagInTwoCategoriesPlaysBothTheLastStays)
{
    // 'cheer' is on Cheer in Motion and Cheer_Other in Other. Both start, each with its own boost
    // and playing report, and the one started last stays current.
    helper->playAnimation("cheer");
    EXPECT_EQ(host.boosts, 2);
    EXPECT_EQ(states, (QList<bool>{true, true}));
    EXPECT_EQ(helper->currentRandomAnimationKey(), "Cheer_Other");
    // The second start replaced the first, whose completion never runs.
    EXPECT_FALSE(armature->animationPlayer("Cheer"));
    LogCapture log;
    // Both clips last 1 s; only the surviving one completes, so the frame rate is restored once.
    driver.run(2.0);
    EXPECT_EQ(log.count("^^^^^^^^^^ COMPLETE EVENT"), 1);
    EXPECT_EQ(host.restores, 1);
}

TEST_F(AnimationStateHelperTest, TagWithoutSceneSkipsThePlayback)
{
    // With the host's scene gone, the tag is not played and no boost happens.
    host.scene.reset();
    LogCapture log;
    helper->playAnimation("state_landing");
    EXPECT_TRUE(log.lines().contains("⚠️ AnimationStateHelper: Scene not available"));
    EXPECT_EQ(host.boosts, 0);
}

TEST_F(AnimationStateHelperTest, StopWithNothingPlayingRestoresTheRateLater)
{
    LogCapture log;
    // Called with false while nothing plays.
    helper->stopCurrentAnimation(false);
    // The first log line is the call itself.
    EXPECT_EQ(log.lines().value(0), "🛑 AnimationStateHelper.stopCurrentAnimation() called");
    EXPECT_TRUE(log.lines().contains("⚠️ AnimationStateHelper: No animation to stop or scene not available"));
    // With false the face is not reset.
    EXPECT_FALSE(log.contains("Resetting face"));
    EXPECT_TRUE(helper->hasRandomIdleTimer());
    EXPECT_TRUE(helper->hasAutomaticBlinkTimer());
    // The frame-rate restore comes 0.3 s after the stop: none by 0.29 s, one by 0.31 s.
    driver.run(0.29);
    EXPECT_EQ(host.restores, 0);
    driver.run(0.02);
    EXPECT_EQ(host.restores, 1);
}

TEST_F(AnimationStateHelperTest, StopRemovesThePlayingAnimationAndResetsTheFace)
{
    playFromPanel("F_Dance", 2.0f);
    LogCapture log;
    // With true the face is reset as well as F_Dance removed.
    helper->stopCurrentAnimation(true);
    EXPECT_TRUE(log.lines().contains("🛑 AnimationStateHelper: Resetting face to neutral"));
    EXPECT_TRUE(log.lines().contains("🛑 AnimationStateHelper: Stopping current animation: F_Dance"));
    EXPECT_FALSE(armature->animationPlayer("F_Dance"));
    // Three seconds on, no event of the removed player has fired, so its completion never runs.
    driver.run(3.0);
    EXPECT_EQ(log.count("^^^^^^^^^^"), 0);
}

TEST_F(AnimationStateHelperTest, DefaultIdleIsLoadedWhenMissing)
{
    // All players are removed, so the return must load the default idle again.
    armature->removeAllAnimations();
    LogCapture log;
    // With false no random idle timer is armed.
    helper->returnToDefaultIdle(false);
    ASSERT_TRUE(armature->animationPlayer(defaultIdle));
    // The freshly loaded default idle repeats max double and becomes the helper's default player.
    EXPECT_EQ(armature->animationPlayer(defaultIdle)->repeatCount(), std::numeric_limits<double>::max());
    EXPECT_EQ(helper->currentDefaultAnimationPlayer(), armature->animationPlayer(defaultIdle));
    EXPECT_TRUE(log.lines().contains("🔄 AnimationStateHelper: Returned to default idle animation with smooth transition"));
    EXPECT_FALSE(helper->hasRandomIdleTimer());

    // Without a scene the return schedules the next random idle.
    host.scene.reset();
    LogCapture noScene;
    // Without a scene the idle cannot be restored, and a random idle timer is armed even though
    // false was passed.
    helper->returnToDefaultIdle(false);
    EXPECT_TRUE(noScene.lines().contains("⚠️ AnimationStateHelper: Scene or gender not available for default idle"));
    EXPECT_TRUE(helper->hasRandomIdleTimer());
}

TEST_F(AnimationStateHelperTest, BlinkChainAndItsOffSwitches)
{
    // Blink progress is read from the face's left-eye blink blend-shape weight.
    const auto eyes = [&] { return face->blendShapeWeight("eyeBlinkLeft"); };
    helper->scheduleAutomaticBlink();
    // No blink happens before 2 s.
    driver.run(1.99);
    EXPECT_EQ(eyes(), 0.0f);
    // Within 2 to 5 s the eyes close and reopen; the chain goes on.
    double maxEyes = 0.0;
    // 200 frames at 60 fps span about 3.3 s, reaching past 5.3 s, so the first blink in the 2–5 s
    // window is caught; a peak above 0.9 shows the eyes closed.
    for (int frame = 0; frame < 200; ++frame) {
        driver.run(1.0 / 60.0);
        maxEyes = std::max<double>(maxEyes, eyes());
    }
    EXPECT_GT(maxEyes, 0.9);
    EXPECT_TRUE(helper->hasAutomaticBlinkTimer());

    // Stopping just after a blink also drops the pending re-arm.
    helper->stopAutomaticBlink();
    driver.run(10.0);
    EXPECT_FALSE(helper->hasAutomaticBlinkTimer());

    // A blink that finds no face ends the chain.
    host.face = nullptr;
    // With no face, the next blink, due by 5 s, finds nothing and the chain stops instead of
    // re-arming.
    helper->scheduleAutomaticBlink();
    driver.run(5.1);
    EXPECT_FALSE(helper->hasAutomaticBlinkTimer());
}

TEST_F(AnimationStateHelperTest, DestroyedHelperLeavesNothingRunning)
{
    helper->scheduleNextRandomIdle();
    helper->scheduleAutomaticBlink();
    playFromPanel("F_Dance", 1.0f);
    // Destroys the helper while both timers are armed and a dance plays.
    helper.reset();
    // 70 s in quarter-second steps outlasts the longest random idle delay and the dance; no timer
    // may remain afterwards.
    driver.run(70.0, 0.25);
    EXPECT_EQ(driver.timers.pendingCount(), 0);
}
} // namespace
