/*
 * Exercises how players attached to a scene node under string keys blend into the presentation
 * transforms of nodes below it. Rig builds root → Armature → bone with a manual clock. advanceTo()
 * sets the clock and runs the callbacks returned by Scene::advanceAnimations(), so time moves only
 * when a test calls it. poseClip() builds constant one-second poses, so each expected value is a
 * straight weighted blend of poses. The model transform set by setPosition() stays unchanged
 * throughout.
 */
#include "scene/AnimationPlayer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include "platform/MediaClock.h"

#include <glm/gtc/constants.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace {
// Used as a repeat count so a player loops for the whole test.
constexpr double endless = std::numeric_limits<double>::infinity();

std::shared_ptr<AnimationClip> poseClip(const QString &target, std::optional<glm::vec3> translation,
                                        std::optional<glm::quat> rotation)
{
    auto clip = std::make_shared<AnimationClip>();
    if (translation) {
        const glm::vec3 v = *translation;
        // Two keyframes at 0 and 1 hold the same value, three floats each, so the pose is constant
        // at any time.
        clip->samplers.push_back({{0.0f, 1.0f}, {v.x, v.y, v.z, v.x, v.y, v.z}, 3, AnimationClip::Interpolation::linear});
        // The channel refers to the sampler just appended, by its index.
        clip->channels.push_back({target, AnimationClip::Path::translation, int(clip->samplers.size() - 1)});
    }
    if (rotation) {
        const glm::quat q = *rotation;
        clip->samplers.push_back(
            {{0.0f, 1.0f}, {q.x, q.y, q.z, q.w, q.x, q.y, q.z, q.w}, 4, AnimationClip::Interpolation::linear});
        clip->channels.push_back({target, AnimationClip::Path::rotation, int(clip->samplers.size() - 1)});
    }
    clip->computeDuration();
    return clip;
}

std::shared_ptr<AnimationPlayer> looping(std::shared_ptr<AnimationClip> clip, double blendIn = 0.0)
{
    auto player = AnimationPlayer::make(std::move(clip));
    player->setRepeatCount(endless);
    player->setBlendInDuration(blendIn);
    return player;
}

float yawOf(const glm::quat &q)
{
    // Rotates +Z and measures its heading about Y; a quarter turn about Y maps +Z to +X, giving
    // π/2.
    const glm::vec3 front = q * glm::vec3(0, 0, 1);
    return std::atan2(front.x, front.z);
}

struct Rig
{
    // Test times are offsets from 200, so advanceTo(1.5) sets the clock to 201.5.
    ManualMediaClock clock{200.0};
    std::shared_ptr<Scene> scene = Scene::make();
    std::shared_ptr<SceneNode> armature = SceneNode::make("Armature");
    std::shared_ptr<SceneNode> bone = SceneNode::make("bone");

    Rig()
    {
        scene->rootNode()->addChild(armature);
        armature->addChild(bone);
        bone->setPosition({0, 1, 0});
    }
    void advanceTo(double t)
    {
        clock.set(200.0 + t);
        for (auto &callback : scene->advanceAnimations(clock.now()))
            callback();
    }
};
} // namespace

TEST(AnimationMixingTest, LaterPlayersBlendOverEarlierOnesByWeight)
{
    Rig rig;
    const glm::quat quarterTurn = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
    auto base = looping(poseClip("bone", glm::vec3(2, 0, 0), quarterTurn));
    // The second player blends in over one second.
    auto over = looping(poseClip("bone", glm::vec3(4, 0, 0), glm::quat(1, 0, 0, 0)), 1.0);
    rig.armature->addAnimationPlayer(base, "base");
    base->play();
    rig.advanceTo(1.0);
    EXPECT_EQ(rig.bone->presentationPosition(), glm::vec3(2, 0, 0));
    EXPECT_NEAR(yawOf(rig.bone->presentationOrientation()), glm::half_pi<float>(), 1e-5);

    rig.armature->addAnimationPlayer(over, "over");
    over->play();
    rig.advanceTo(1.5); // over's blend-in is half way
    // Half way into the blend-in, over has weight 0.5: x = 2 + (4 − 2)·0.5 = 3, and the yaw moves
    // half way from π/2 to 0, giving π/4.
    EXPECT_NEAR(glm::distance(rig.bone->presentationPosition(), glm::vec3(3, 0, 0)), 0.0f, 1e-5);
    EXPECT_NEAR(yawOf(rig.bone->presentationOrientation()), glm::quarter_pi<float>(), 1e-5);
    EXPECT_NEAR(rig.bone->presentationWorldTransform()[3].x, 3.0f, 1e-5);
    EXPECT_EQ(rig.bone->position(), glm::vec3(0, 1, 0)) << "the model transform stays as it was";

    // Removal: the key goes at once, the player fades out in its slot and
    // reveals the pose beneath it.
    rig.advanceTo(3.0);
    // Fades out over 0.4 s. At 3.1 the weight is 0.75, so x = 2 + 2·0.75 = 3.5; at 3.4 it reaches
    // 0 and only base's 2 remains.
    rig.armature->removeAnimation("over", 0.4);
    EXPECT_EQ(rig.armature->animationKeys(), QStringList{"base"});
    rig.advanceTo(3.1);
    EXPECT_NEAR(rig.bone->presentationPosition().x, 3.5f, 1e-5);
    rig.advanceTo(3.4);
    EXPECT_NEAR(rig.bone->presentationPosition().x, 2.0f, 1e-5);
    EXPECT_NEAR(yawOf(rig.bone->presentationOrientation()), glm::half_pi<float>(), 1e-5);

    // Without players the node presents its model transform again.
    rig.armature->removeAnimation("base");
    rig.advanceTo(3.5);
    EXPECT_EQ(rig.bone->presentationPosition(), glm::vec3(0, 1, 0));
    // With no players the presentation world transform equals the model one.
    EXPECT_EQ(rig.bone->presentationWorldTransform(), rig.bone->worldTransform());
}

TEST(AnimationMixingTest, ChannelsBindByNameWithinTheHolderAndStartFromTheRestPose)
{
    Rig rig;
    auto other = SceneNode::make("outside");
    rig.scene->rootNode()->addChild(other);
    auto clip = poseClip("bone", std::nullopt, glm::angleAxis(1.0f, glm::vec3(0, 1, 0)));
    // Channels bind by name within the holder's subtree, the holder included. outside and missing
    // bind to nothing, while Armature takes the rotation from sampler 0.
    clip->channels.push_back({"outside", AnimationClip::Path::translation, 0}); // not below the holder
    clip->channels.push_back({"missing", AnimationClip::Path::rotation, 0});
    clip->channels.push_back({"Armature", AnimationClip::Path::rotation, 0}); // the holder itself
    auto player = looping(clip);
    rig.armature->addAnimationPlayer(player, "clip");
    player->play();
    rig.advanceTo(0.5);
    // The bone has no translation channel, so it keeps its rest value (0, 1, 0).
    EXPECT_EQ(rig.bone->presentationPosition(), glm::vec3(0, 1, 0)) << "untouched channels keep the rest value";
    EXPECT_NEAR(yawOf(rig.bone->presentationOrientation()), 1.0f, 1e-5);
    EXPECT_NEAR(yawOf(rig.armature->presentationOrientation()), 1.0f, 1e-5);
    EXPECT_EQ(other->presentationPosition(), glm::vec3(0));
}

TEST(AnimationMixingTest, KeysKeepInsertionOrderAndAReusedKeyGoesOnTop)
{
    Rig rig;
    auto a = looping(poseClip("bone", glm::vec3(1, 0, 0), std::nullopt));
    auto b = looping(poseClip("bone", glm::vec3(2, 0, 0), std::nullopt));
    auto c = looping(poseClip("bone", glm::vec3(3, 0, 0), std::nullopt));
    rig.armature->addAnimationPlayer(a, "A");
    rig.armature->addAnimationPlayer(b, "B");
    EXPECT_EQ(rig.armature->animationKeys(), (QStringList{"A", "B"}));
    EXPECT_EQ(rig.armature->animationPlayer("A"), a);
    // Reusing key A replaces a with c and moves the key to the end, which is the top of the blend.
    rig.armature->addAnimationPlayer(c, "A");
    EXPECT_EQ(rig.armature->animationKeys(), (QStringList{"B", "A"}));
    EXPECT_EQ(rig.armature->animationPlayer("A"), c);
    EXPECT_EQ(rig.armature->animationPlayer("C"), nullptr);

    b->play();
    c->play();
    // a left with its replaced key, so playing it affects nothing.
    a->play(); // dropped with its key: plays nowhere
    rig.advanceTo(0.2);
    // c sits on top at full weight with no blend-in, hiding b.
    EXPECT_EQ(rig.bone->presentationPosition(), glm::vec3(3, 0, 0));

    // A stopped player keeps its key but no longer counts.
    c->stop();
    rig.advanceTo(0.3);
    EXPECT_EQ(rig.armature->animationKeys(), (QStringList{"B", "A"}));
    EXPECT_EQ(rig.bone->presentationPosition(), glm::vec3(2, 0, 0));

    rig.armature->removeAllAnimations();
    EXPECT_TRUE(rig.armature->animationKeys().isEmpty());
}

TEST(AnimationMixingTest, ANaturalEndFadesOutAndRemovedOnCompletionDropsTheKey)
{
    Rig rig;
    auto idle = looping(poseClip("bone", glm::vec3(1, 0, 0), std::nullopt));
    auto wave = AnimationPlayer::make(poseClip("bone", glm::vec3(5, 0, 0), std::nullopt));
    // Two passes of the one-second clip end at t = 2, so the 0.5 s blend-out starts at 1.5.
    wave->setRepeatCount(2);
    wave->setBlendOutDuration(0.5);
    wave->setRemovedOnCompletion(true);
    rig.armature->addAnimationPlayer(idle, "idle");
    rig.armature->addAnimationPlayer(wave, "wave");
    idle->play();
    wave->play();
    rig.advanceTo(1.75); // 0.25 before the end of the second pass: weight 0.5
    // x = 1 + (5 − 1)·0.5 = 3.
    EXPECT_NEAR(rig.bone->presentationPosition().x, 3.0f, 1e-5);
    // After the end the wave adds nothing, and removal on completion drops its key.
    rig.advanceTo(2.01);
    EXPECT_NEAR(rig.bone->presentationPosition().x, 1.0f, 1e-5);
    EXPECT_EQ(rig.armature->animationKeys(), QStringList{"idle"});
}
