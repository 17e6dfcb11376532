/*
 * Tests AnimationPlayer's timing against a ManualMediaClock: the weight envelope from blend-in,
 * blend-out and stop; how repeat count, pause, speed and time offset turn clock time into local
 * and sample time; and which key-time events collectEvents returns. Each player is built from
 * holdClip, a two-key clip that holds one pose, so only timing is under test. Times passed to the
 * player are absolute clock values, so each one is the clock's start plus the offset being
 * checked.
 */
#include "scene/AnimationPlayer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include "platform/MediaClock.h"

#include <glm/gtc/constants.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace {
// A clip of the given duration that holds node `target` at one translation
// and rotation (two keys with the same value).
std::shared_ptr<AnimationClip> holdClip(double duration, const QString &target = "bone",
                                        glm::vec3 translation = {0, 0, 0},
                                        glm::quat rotation = {1, 0, 0, 0})
{
    // Both samplers key the same two times, so computeDuration yields `duration`; channel sampler
    // indices 0 and 1 pick translation and rotation in the order they are stored.
    auto clip = std::make_shared<AnimationClip>();
    const auto d = float(duration);
    AnimationClip::Sampler t;
    t.times = {0.0f, d};
    t.components = 3;
    t.values = {translation.x, translation.y, translation.z, translation.x, translation.y, translation.z};
    AnimationClip::Sampler r;
    r.times = {0.0f, d};
    r.components = 4;
    r.values = {rotation.x, rotation.y, rotation.z, rotation.w, rotation.x, rotation.y, rotation.z, rotation.w};
    clip->samplers = {t, r};
    clip->channels = {{target, AnimationClip::Path::translation, 0}, {target, AnimationClip::Path::rotation, 1}};
    clip->computeDuration();
    return clip;
}
} // namespace

TEST(AnimationPlayerTest, WeightBlendsInFadesBeforeItsEndAndStops)
{
    ManualMediaClock clock(100.0);
    auto player = AnimationPlayer::make(holdClip(2.0));
    player->setBlendInDuration(0.5);
    player->setBlendOutDuration(0.5);
    player->setRepeatCount(1);
    EXPECT_EQ(player->weight(clock.now()), 0.0) << "not played yet";
    player->play();

    struct Row { double at; double weight; };
    // With a 0.5 s blend each way and one 2 s pass, weight ramps linearly: 0.25 s in gives
    // 0.25/0.5 = 0.5. The fade-out starts at 1.5 s, so 1.75 s gives (2 - 1.75)/0.5 = 0.5 and 1.9 s
    // gives 0.2.
    for (const Row row : {Row{0.0, 0.0}, Row{0.25, 0.5}, Row{0.5, 1.0}, Row{1.0, 1.0}, Row{1.75, 0.5},
                          Row{1.9, 0.2}, Row{2.0, 0.0}, Row{2.5, 0.0}})
        EXPECT_NEAR(player->weight(100.0 + row.at), row.weight, 1e-9) << "at " << row.at;
    EXPECT_FALSE(player->hasEnded(101.0));
    EXPECT_TRUE(player->hasEnded(102.0)) << "past the active length it contributes nothing";

    // Fractional repeats end mid-pass; 0 counts as one pass.
    player->setRepeatCount(1.5);
    // 1.5 passes of 2 s make a 3 s active length, and the fade-out now starts at 2.5 s, so 2.9 s
    // gives (3 - 2.9)/0.5 = 0.2. At 2.5 s the player is 0.5 s into its second pass.
    EXPECT_NEAR(player->activeDuration(), 3.0, 1e-12);
    EXPECT_NEAR(player->weight(102.9), 0.2, 1e-9);
    EXPECT_NEAR(player->sampleTime(102.5), 0.5, 1e-9);
    player->setRepeatCount(0);
    EXPECT_NEAR(player->activeDuration(), 2.0, 1e-12);

    // For ever: no fade before an end, whichever way "for ever" is written.
    for (double endless : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max()}) {
        player->setRepeatCount(endless);
        // After 1e7 s the weight is still full, and 5.25 s of playback wraps to 5.25 - 2 × 2 =
        // 1.25 s into the clip.
        EXPECT_EQ(player->weight(100.0 + 1e7), 1.0);
        EXPECT_NEAR(player->sampleTime(100.0 + 5.25), 1.25, 1e-9);
    }

    // A stop ramps from the weight it has down to 0 over its blend-out.
    clock.set(101.0);
    // At 101.0 the player is 1 s in at full weight, so a 0.4 s stop gives 1 - 0.1/0.4 = 0.75 at
    // 101.1.
    player->stop(0.4);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->weight(101.1), 0.75, 1e-9);
    clock.set(101.2);
    player->stop(0.1); // stopping again continues from the reached weight
    // By 101.2 the first stop had reached 0.5. The new 0.1 s ramp starts from there, so 101.25
    // gives 0.5 × (1 - 0.05/0.1) = 0.25, and the player has ended by 101.3.
    EXPECT_NEAR(player->weight(101.2), 0.5, 1e-9);
    EXPECT_NEAR(player->weight(101.25), 0.25, 1e-9);
    EXPECT_TRUE(player->hasEnded(101.3));
}

TEST(AnimationPlayerTest, PauseSpeedAndTimeOffsetMoveLocalTime)
{
    ManualMediaClock clock(10.0);
    auto player = AnimationPlayer::make(holdClip(4.0));
    player->setRepeatCount(std::numeric_limits<double>::infinity());
    player->setTimeOffset(1.0);
    player->play();
    clock.advance(0.5);
    // Local time is the clock time since play plus the 1 s offset: 0.5 + 1 = 1.5.
    EXPECT_NEAR(player->localTime(clock.now()), 1.5, 1e-12);
    player->setPaused(true);
    clock.advance(3.0);
    EXPECT_NEAR(player->localTime(clock.now()), 1.5, 1e-12) << "paused";
    player->setPaused(false);
    player->setSpeed(2.0);
    clock.advance(0.25);
    // Only time after unpausing counts, scaled by speed: 1.5 + 2 × 0.25 = 2.0.
    EXPECT_NEAR(player->localTime(clock.now()), 2.0, 1e-12);
    player->setSpeed(0.0); // scrubbing: shows the frame without advancing
    clock.advance(1.0);
    EXPECT_NEAR(player->sampleTime(clock.now()), 2.0, 1e-12);
}

namespace {
// One event scenario. Key times are seconds within a 2 s pass, and each step is a later evaluation
// of the same player.
struct EventCase
{
    const char *name;
    double repeatCount;
    std::vector<double> keyTimes;
    std::vector<double> steps; // local times at which the scene is evaluated
    QStringList expected;      // key times as they fire, in order
};
} // namespace

TEST(AnimationPlayerTest, KeyTimeEventsFireOncePerPassInOrder)
{
    // The largest double serves as an endless repeat count here.
    const double endless = std::numeric_limits<double>::max();
    // In "two passes", the step to 1.0 crosses both keys of pass one and the step to 3.0 crosses
    // 2.98 and 2.99; steps past the 4 s active length add nothing. In "key time 0", the key fires
    // at 0.0 and again at 2.0, but not at 4.5, which is past the end.
    const std::vector<EventCase> cases = {
        {"20 fps over one pass", 1, {0.98, 0.99}, {0.05, 0.5, 1.0, 1.5, 1.95, 2.0, 2.05, 3.0}, {"0.98", "0.99"}},
        {"one step crosses both key times", 1, {0.99, 0.98}, {1.9, 2.5}, {"0.98", "0.99"}},
        {"two passes", 2, {0.98, 0.99}, {1.0, 1.97, 1.99, 3.0, 3.97, 3.985, 5.0}, {"0.98", "0.99", "0.98", "0.99"}},
        {"one step crosses two passes", endless, {0.98, 0.99}, {0.5, 4.5}, {"0.98", "0.99", "0.98", "0.99"}},
        {"repeat count 0 plays one pass", 0, {0.5}, {0.9, 1.1, 3.0, 5.0}, {"0.5"}},
        {"key time 0 fires at the start of each pass", 2, {0.0}, {0.0, 1.0, 2.0, 2.1, 4.5}, {"0", "0"}},
        {"fractional repeat ends mid-pass", 1.5, {0.25, 0.75}, {1.0, 2.0, 3.0, 4.0}, {"0.25", "0.75", "0.25"}},
        {"no step, no event", 1, {0.5}, {0.2, 0.2, 0.2}, {}},
    };
    for (const EventCase &c : cases) {
        ManualMediaClock clock(50.0);
        auto player = AnimationPlayer::make(holdClip(2.0));
        player->setRepeatCount(c.repeatCount);
        QStringList fired;
        std::vector<AnimationPlayer::Event> events;
        for (double key : c.keyTimes)
            events.push_back({key, [&fired, key] { fired << QString::number(key); }});
        player->setEvents(events);
        player->play();
        for (double step : c.steps) {
            std::vector<AnimationPlayer::Callback> callbacks;
            // collectEvents appends the callbacks due for this time; they run only after it
            // returns.
            player->collectEvents(50.0 + step, callbacks);
            for (auto &callback : callbacks)
                callback();
        }
        EXPECT_EQ(fired, c.expected) << c.name;
    }
}

TEST(AnimationPlayerTest, StoppedPausedOrRemovedPlayersFireNoEvents)
{
    ManualMediaClock clock(0.0);
    auto scene = Scene::make();
    auto bone = SceneNode::make("bone");
    scene->rootNode()->addChild(bone);
    auto player = AnimationPlayer::make(holdClip(1.0));
    int count = 0;
    player->setEvents({{0.5, [&] { ++count; }}});
    bone->addAnimationPlayer(player, "clip");
    player->play();
    player->setPaused(true);
    // The player has been paused since its start, so moving the scene clock to 2 s must not cross
    // the 0.5 s key.
    clock.set(2.0);
    for (auto &callback : scene->advanceAnimations(clock.now()))
        callback();
    EXPECT_EQ(count, 0);

    player->setPaused(false);
    clock.set(2.4);
    // Unpaused at 2.0, a running player would reach its 0.5 s key at 2.5. The removed player,
    // while it fades out, must still fire nothing.
    bone->removeAnimation("clip", 0.3); // fading out across the key time
    clock.set(2.6);
    for (auto &callback : scene->advanceAnimations(clock.now()))
        callback();
    EXPECT_EQ(count, 0);
}
