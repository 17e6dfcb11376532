/*
 * Tests the two-sided animation model against a small animation catalogue and files written into
 * test resources, with a manual clock and timers standing in for real time. Selecting avatars, a
 * category and a group, then applying, sets each side's animation name and file at once. Each
 * side's playback URL is handed over only after timers advance, so the timers must be moved before
 * that URL is checked. Fake players reported per side show one shared playback position driving
 * both sides, with the longer duration ruling. Alerts the model raises are collected so tests can
 * check both when they appear and when none do.
 */
#include "DevtoolsFixture.h"

#include "devtools/dual_animation_tester/DualAnimationTesterModel.h"

#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "scene/AnimationClip.h"
#include "scene/AnimationPlayer.h"
#include "scene/SceneNode.h"
#include "stage/StageFixtures.h"
#include "support/TestSupport.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {
using Side = DualAnimationTesterModel::SideIndex;

class DualAnimationTesterModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Four groups: "lost" has a female variant whose file is never written, and "nod" is filed
        // under Idle, so it never appears among the Dance groups.
        resources.writeAnimations(QJsonArray{
            animationGroup("duo", "Dance", {{"F_Duo", "female", 1}, {"U_Duo", "universal", 1}}),
            animationGroup("solo", "Dance", {{"F_Solo", "female", 1}}),
            animationGroup("lost", "Dance", {{"F_Lost", "female", 1}}),
            animationGroup("nod", "Idle", {{"U_Nod", "universal", 1}}),
        });
        // F_Lost gets no file here, which is what makes applying the "lost" group raise the
        // missing-file alert in the first test.
        resources.writeAnimationFile("Female", "Dance", "F_Duo", {{"", 1.0f}});
        resources.writeAnimationFile("Female", "Dance", "F_Solo", {{"", 1.0f}});
        // Only in the universal folder: a male avatar must still find it.
        resources.writeAnimationFile("Universal", "Dance", "U_Duo", {{"", 1.0f}});
        // Only the alert text is kept and the first argument is dropped; with the model as the
        // context object, the connection goes away with the model.
        QObject::connect(&model, &DualAnimationTesterModel::alertRequested, &model,
                         [this](const QString &, const QString &text) { alerts.append(text); });
    }

    // Both sides report players of these durations, as their previews would.
    std::pair<std::shared_ptr<AnimationPlayer>, std::shared_ptr<AnimationPlayer>> report(float left, float right)
    {
        // Both players are returned so the tests can read each side's pause state, speed, offset
        // and fill directly, not only through the model.
        auto leftPlayer = testPlayer(left);
        auto rightPlayer = testPlayer(right);
        model.updateAnimationPlayers(Side::left, {leftPlayer});
        model.updateAnimationPlayers(Side::right, {rightPlayer});
        return {leftPlayer, rightPlayer};
    }

    // Expected URLs are built from the resources root, so they match what the model resolves only
    // when it looks in the same tree.
    QUrl resource(const QString &path) const { return QUrl::fromLocalFile(resources.root() + u'/' + path); }

    TestResources resources;
    // The clock must be declared before the timers, since members are built in declaration order
    // and the timers are constructed from it.
    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    DualAnimationTesterModel model;
    QStringList alerts;
};
} // namespace

TEST_F(DualAnimationTesterModelTest, EachSideGetsItsGendersVariantHandedOverAfterAMoment)
{
    // Groups come back in catalogue order; "nod" is left out because it belongs to Idle, and a
    // category with no groups gives an empty list.
    EXPECT_EQ(model.groupIds(QStringLiteral("Dance")), (QStringList{"duo", "solo", "lost"}));
    EXPECT_TRUE(model.groupIds(QStringLiteral("Motion")).isEmpty());

    model.setAvatar(Side::left, testAvatar(AvatarGender::female));
    // There is no male variant of "duo", so the right side falls back to the universal U_Duo,
    // found in the Universal folder.
    model.setAvatar(Side::right, testAvatar(AvatarGender::male));
    model.setSelectedCategory(AnimationCategory::dance);
    model.setSelectedGroupId(QStringLiteral("duo"));
    model.applySelectedAnimation();

    EXPECT_EQ(model.animationName(Side::left), QStringLiteral("F_Duo"));
    EXPECT_EQ(model.animationName(Side::right), QStringLiteral("U_Duo"));
    EXPECT_EQ(model.animationFileURL(Side::left), resource("Resources/Animations/Female/Dance/F_Duo.glb"));
    EXPECT_EQ(model.animationFileURL(Side::right), resource("Resources/Animations/Universal/Dance/U_Duo.glb"));
    EXPECT_EQ(model.playbackGroupId(Side::right), QStringLiteral("duo"));
    // None first, the file 0.05 s later: the previews load it afresh.
    EXPECT_EQ(model.playbackURL(Side::left), std::nullopt);
    timers.advance(0.05);
    EXPECT_EQ(model.playbackURL(Side::left), model.animationFileURL(Side::left));
    EXPECT_EQ(model.playbackURL(Side::right), model.animationFileURL(Side::right));

    // A group the male avatar has no variant of: that side is reset, quietly.
    model.setSelectedGroupId(QStringLiteral("solo"));
    model.applySelectedAnimation();
    // "solo" has only a female variant, so once the hand-over runs the right side is emptied and
    // no alert is raised.
    timers.advance(0.05);
    EXPECT_EQ(model.playbackURL(Side::right), std::nullopt);
    EXPECT_EQ(model.animationName(Side::right), std::nullopt);
    EXPECT_EQ(model.playbackURL(Side::left), resource("Resources/Animations/Female/Dance/F_Solo.glb"));
    EXPECT_TRUE(alerts.isEmpty());

    // A variant without its file: an alert, the side keeps what it had.
    model.setSelectedGroupId(QStringLiteral("lost"));
    model.applySelectedAnimation();
    timers.flush();
    EXPECT_EQ(alerts, QStringList{"File F_Lost is missing from app resources."});
    // The failed apply leaves the left side on F_Solo from the previous step.
    EXPECT_EQ(model.animationName(Side::left), QStringLiteral("F_Solo"));

    // An id the category does not hold, or none: nothing happens.
    model.setSelectedGroupId(QStringLiteral("nod"));
    model.applySelectedAnimation();
    // "nod" is an Idle group while Dance is selected, so the apply changes nothing and F_Solo
    // stays.
    EXPECT_EQ(model.animationName(Side::left), QStringLiteral("F_Solo"));
}

TEST_F(DualAnimationTesterModelTest, OnlyTheLatestHandOverOfASideCounts)
{
    model.setAvatar(Side::left, testAvatar(AvatarGender::female));
    model.setSelectedCategory(AnimationCategory::dance);
    model.setSelectedGroupId(QStringLiteral("duo"));
    model.applySelectedAnimation();
    // At 0.03 s the "duo" hand-over is still pending when the second apply schedules its own for
    // 0.03 + 0.05 = 0.08 s.
    timers.advance(0.03);
    model.setSelectedGroupId(QStringLiteral("solo"));
    model.applySelectedAnimation();
    timers.advance(0.03); // the first hand-over's moment: it is stale
    EXPECT_EQ(model.playbackURL(Side::left), std::nullopt);
    // The total is now 0.08 s, the second hand-over's deadline, so F_Solo arrives.
    timers.advance(0.02);
    EXPECT_EQ(model.playbackURL(Side::left), resource("Resources/Animations/Female/Dance/F_Solo.glb"));

    // An avatar taken away before the hand-over: the side stays empty.
    model.applySelectedAnimation();
    model.setAvatar(Side::left, std::nullopt);
    model.applySelectedAnimation();
    // 0.1 s passes both applies' deadlines, yet neither hands over a file to a side without an
    // avatar.
    timers.advance(0.1);
    EXPECT_EQ(model.playbackURL(Side::left), std::nullopt);
}

TEST_F(DualAnimationTesterModelTest, OneClockDrivesBothSides)
{
    const auto [left, right] = report(2.0f, 3.0f);
    // With sides of 2 s and 3 s, the shared duration is the longer, 3 s.
    EXPECT_EQ(model.playbackDuration(), 3.0);
    EXPECT_TRUE(left->isPaused());
    EXPECT_EQ(left->weight(MediaClock::now()), 1.0); // the first frame, not the rest pose

    model.play();
    EXPECT_FALSE(left->isPaused());
    EXPECT_EQ(right->speed(), 1.0);
    timers.advance(2.5);
    // The position builds up over many timer ticks, hence a tolerance rather than exact equality.
    EXPECT_NEAR(model.playbackPosition(), 2.5, 1e-9);
    // Re-timed together: the shorter side holds its last frame.
    model.seek(2.5);
    // The 2 s side's offset is clamped to its own end, while the 3 s side takes the full 2.5 s.
    EXPECT_EQ(left->timeOffset(), 2.0);
    EXPECT_EQ(right->timeOffset(), 2.5);
    EXPECT_TRUE(left->fillsForward());
    timers.advance(1.0);
    // 2.5 + 1.0 would be 3.5; the position is clamped to the 3 s duration and playback stops.
    EXPECT_EQ(model.playbackPosition(), 3.0); // stops by itself at the end
    EXPECT_FALSE(model.isPlaying());
    EXPECT_TRUE(right->isPaused());

    // Play at the end starts and stops on the first tick.
    model.play();
    timers.advance(1.0 / 60.0);
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.playbackPosition(), 3.0);

    const struct
    {
        double to;
        double position;
    } seeks[] = {{-1.0, 0.0}, {9.0, 3.0}, {1.25, 1.25}};
    // Targets outside the range clamp: -1 gives 0 and 9 gives the 3 s duration, while 1.25 is kept
    // as given; the target is printed with any failure.
    for (const auto &[to, position] : seeks) {
        model.seek(to);
        EXPECT_EQ(model.playbackPosition(), position) << to;
    }

    // A scrub while playing freezes both sides and resumes at the last seek.
    model.play();
    timers.advance(0.25);
    model.setScrubbing(true);
    EXPECT_FALSE(model.isPlaying());
    // Scrubbing stops the sides by setting speed to 0 rather than pausing them.
    EXPECT_EQ(left->speed(), 0.0);
    EXPECT_FALSE(right->isPaused());
    model.seek(0.5);
    // While scrubbing the clock stays at the seek target, so a full second of timers leaves the
    // position at 0.5.
    timers.advance(1.0);
    EXPECT_EQ(model.playbackPosition(), 0.5);
    model.setScrubbing(false);
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(right->speed(), 1.0);
    EXPECT_EQ(right->timeOffset(), 0.5);

    // A side that reports no players: the other's duration rules; none at
    // all stops the clock at 0.
    model.updateAnimationPlayers(Side::right, {});
    // With the right side emptied, only the left's 2 s remains.
    EXPECT_EQ(model.playbackDuration(), 2.0);
    model.updateAnimationPlayers(Side::left, {});
    EXPECT_EQ(model.playbackDuration(), 0.0);
    EXPECT_EQ(model.playbackPosition(), 0.0);
    EXPECT_FALSE(model.isPlaying());
    // With zero duration, neither scrubbing nor play starts the clock.
    model.setScrubbing(true); // nothing to scrub
    model.play();
    EXPECT_FALSE(model.isPlaying());
}

TEST_F(DualAnimationTesterModelTest, CleanupClearsBothSidesAndKeepsTheSelection)
{
    const StoredAvatar avatar = testAvatar(AvatarGender::female);
    model.setAvatar(Side::left, avatar);
    model.setSelectedCategory(AnimationCategory::dance);
    model.setSelectedGroupId(QStringLiteral("duo"));
    model.applySelectedAnimation();
    auto armature = SceneNode::make(QStringLiteral("Armature"));
    const auto player = testPlayer(1.0f);
    armature->addAnimationPlayer(player, QStringLiteral("duo"));
    // The left side gets an armature holding one player under the key "duo", so cleanup has
    // something to remove.
    model.setScene(Side::left, nullptr, armature);
    model.updateAnimationPlayers(Side::left, {player});
    model.play();

    // Cleanup strips the armature's animations, stops the player and resets the clock, while the
    // avatar and the selected group survive.
    model.cleanup();
    EXPECT_TRUE(armature->animationKeys().isEmpty());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.playbackPosition(), 0.0);
    EXPECT_EQ(model.playbackDuration(), 0.0);
    EXPECT_EQ(model.playbackURL(Side::left), std::nullopt);
    EXPECT_EQ(model.avatar(Side::left), avatar);
    EXPECT_EQ(model.selectedGroupId(), QStringLiteral("duo"));
    timers.advance(0.1); // the pending hand-over belongs to the cleared animation
    EXPECT_EQ(model.playbackURL(Side::left), std::nullopt);
}

TEST_F(DualAnimationTesterModelTest, SilhouetteNamesComeFromGenderAndGroup)
{
    const struct
    {
        std::optional<QString> groupId;
        std::optional<AvatarGender> gender;
        const char *name;
    } cases[] = {
        {QStringLiteral("F_Standing_Idle_001"), AvatarGender::female, "female_F_Standing_Idle_001"},
        {std::nullopt, std::nullopt, "animation"},
        {QStringLiteral("  "), std::nullopt, "animation"},
        {QStringLiteral(" hip hop/2 "), AvatarGender::male, "male_hip-hop_2"},
        {std::nullopt, AvatarGender::universal, "universal"},
    };
    // The group id is trimmed, a space becomes '-' and '/' becomes '_', then it is prefixed by the
    // gender: " hip hop/2 " for male gives "male_hip-hop_2"; a blank group gives the gender alone,
    // or "animation" without one.
    for (const auto &[groupId, gender, name] : cases)
        EXPECT_EQ(DualAnimationTesterModel::silhouetteBaseName(groupId, gender), QString::fromLatin1(name)) << name;

    // Without a preview on the side: the helper's alert.
    QStringList helperAlerts;
    // The helper raises its own alerts, which the fixture's list on the model's signal does not
    // catch.
    QObject::connect(model.silhouetteHelper(), &AnimationTesterModel::alertRequested, &model,
                     [&](const QString &, const QString &text) { helperAlerts << text; });
    // No scene was set on the left side in this test, so there is no preview to draw from.
    model.saveLeftSilhouetteSVG();
    EXPECT_EQ(helperAlerts, QStringList{"Preview is not ready yet."});
}
