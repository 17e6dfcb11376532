/*
 * Checks FacialAnimationManager on FaceTest's code-built avatar scene, where time moves only
 * through the fixture's manual timers. Each test writes its own emotion catalogue through
 * makeFace, which also records every onFaceStateChanged value in faceStates. Weights are then
 * driven through direct writes, fades, emotions, blinks and resets, and read back with weight().
 * The timings checked fix the fade model. Single shapes get short attack and release fades. An
 * emotion fades the old face out linearly and then eases the new one in. Resets write at once.
 */
#include "FaceTestSupport.h"

#include "platform/Log.h"
#include "scene/Morpher.h"
#include "stage/StageRandom.h"

namespace {
// One step of the fixture's timers, so run(tick) advances exactly one fade update.
constexpr double tick = 1.0 / 60.0;

// The twin shares its node name with a head mesh already in the scene and is added later, so its
// morpher is skipped. The 3 morphers are therefore the scene's two plus Extra, and onlyOnTwin
// never becomes available.
TEST_F(FaceTest, SetupRegistersTheFirstMorpherOfEachName)
{
    auto twin = SceneNode::make("Wolf3D_Head");
    twin->setMorpher(std::make_shared<Morpher>(QStringList{"onlyOnTwin"}));
    scene->rootNode()->addChild(twin);
    auto unnamed = SceneNode::make("Extra");
    unnamed->setMorpher(std::make_shared<Morpher>(QStringList{"noseSneerLeft", ""}));
    scene->rootNode()->addChild(unnamed);

    LogCapture log;
    makeFace({});
    EXPECT_EQ(face->morpherCount(), 3);
    EXPECT_FALSE(face->availableBlendShapes().contains("onlyOnTwin"));
    EXPECT_TRUE(face->availableBlendShapes().contains("noseSneerLeft"));
    // The empty name at index 1 of Extra's morpher only draws a warning. The unique count is the
    // test shapes plus noseSneerLeft.
    EXPECT_TRUE(log.lines().contains("   ⚠️ [1] Blend shape has no name"));
    EXPECT_TRUE(log.lines().contains("✅ FacialAnimationManager: Setup complete."));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("   📊 Summary: 3 morphers, %1 unique blend shapes")
                                         .arg(testBlendShapes().size() + 1)));
    EXPECT_TRUE(log.contains("   📋 Available blend shapes: browInnerUp, cheekPuff, eyeBlinkLeft"));

    // Without a scene root nothing is found, but the catalogue still works.
    FacialAnimationManager orphan(nullptr);
    LogCapture noRoot;
    orphan.setup();
    // A null root leaves setup with one warning, and reads of any shape return 0.
    EXPECT_EQ(noRoot.lines(), QStringList{"⚠️ FacialAnimationManager: Scene root not available"});
    EXPECT_EQ(orphan.blendShapeWeight("jawOpen"), 0.0f);
}

TEST_F(FaceTest, WritesAreClampedAndReachEveryMesh)
{
    makeFace({});
    // Writes clamp to [0, 1] and reach every registered morpher carrying the shape, the teeth
    // included. An unknown name is ignored and reads as 0.
    face->setBlendShapeWeight("jawOpen", 1.7f);
    EXPECT_EQ(weight("jawOpen"), 1.0f);
    EXPECT_EQ(scene->rootNode()->childNamed("Wolf3D_Teeth")->morpher()->weight(QStringLiteral("jawOpen")), 1.0f);
    face->setBlendShapeWeight("jawOpen", -0.2f);
    EXPECT_EQ(weight("jawOpen"), 0.0f);
    face->setBlendShapeWeight("unknownShape", 0.5f);
    EXPECT_EQ(weight("unknownShape"), 0.0f);
}

TEST_F(FaceTest, AttackAndReleaseFades)
{
    makeFace({});
    face->setBlendShapeWeight("jawOpen", 0.2f);
    // Rising 0.6 takes longer than one tick (0.0167 s) but is done after two (0.033 s).
    face->animateBlendShape("jawOpen", 0.8f);
    run(tick);
    EXPECT_GT(weight("jawOpen"), 0.2f);
    EXPECT_LT(weight("jawOpen"), 0.8f);
    run(tick); // past 0.025 s
    EXPECT_FLOAT_EQ(weight("jawOpen"), 0.8f);
    EXPECT_FALSE(face->isFading("jawOpen"));

    // Falling the same 0.6 takes between three and four ticks, longer than rising did.
    face->animateBlendShape("jawOpen", 0.2f);
    run(3 * tick); // 0.05 s
    EXPECT_GT(weight("jawOpen"), 0.2f);
    run(tick); // 0.067 s
    EXPECT_FLOAT_EQ(weight("jawOpen"), 0.2f);

    // A second call replaces the first and starts from where it got to.
    face->animateBlendShape("jawOpen", 1.0f);
    run(tick);
    const float reached = weight("jawOpen");
    // The new fade starts from the current weight with no jump, and it replaces the old one rather
    // than running beside it.
    face->animateBlendShape("jawOpen", 0.0f);
    EXPECT_FLOAT_EQ(weight("jawOpen"), reached);
    EXPECT_EQ(face->activeFadeCount(), 1);
    run(5 * tick);
    EXPECT_FLOAT_EQ(weight("jawOpen"), 0.0f);
}

// With duration 1.0, other shapes fade out linearly over 0.4 s (0.8 falls to 0.4 at 0.2 s), and
// then the emotion fades in over the full 1.0 s. Intensity 0.5 is applied twice, so the smile ends
// at 1.0 × 0.5 × 0.5 = 0.25.
TEST_F(FaceTest, StaticEmotionCrossFadesWithIntensityTwice)
{
    makeFace({{"smile", staticEmotion({{"mouthSmileLeft", 1.0}})}});
    face->setBlendShapeWeight("browInnerUp", 0.8f);
    LogCapture log;
    face->applyEmotion("smile", 0.5f, 1.0);
    EXPECT_EQ(log.lines(), QStringList{"🎭 Applying emotion 'smile' → onFaceStateChanged(true)"});
    EXPECT_EQ(faceStates, QList<bool>{true});
    run(0.2);
    EXPECT_NEAR(weight("browInnerUp"), 0.4f, 1e-4);
    run(0.2);
    EXPECT_NEAR(weight("browInnerUp"), 0.0f, 1e-6);
    EXPECT_EQ(weight("mouthSmileLeft"), 0.0f);
    // The fade-in: a quarter of the time covers 0.15625 of the way, half of it half.
    run(0.25);
    // The fade-in follows 3t² − 2t³, so at t = 0.25 it is 0.1875 − 0.03125 = 0.15625.
    EXPECT_NEAR(weight("mouthSmileLeft"), 0.25f * 0.15625f, 1e-4);
    run(0.25);
    EXPECT_NEAR(weight("mouthSmileLeft"), 0.125f, 1e-4);
    run(0.5);
    EXPECT_FLOAT_EQ(weight("mouthSmileLeft"), 0.25f);

    // The same emotion again fades out and in again.
    face->applyEmotion("smile", 0.5f, 1.0);
    // 0.2 s into the repeated 0.4 s fade-out, the smile is halfway down, at 0.125.
    run(0.2);
    EXPECT_NEAR(weight("mouthSmileLeft"), 0.125f, 1e-4);
    run(0.2 + 1.0);
    EXPECT_FLOAT_EQ(weight("mouthSmileLeft"), 0.25f);
}

TEST_F(FaceTest, EmotionsWithoutKnownShapesOrEntries)
{
    // "alien" names only a shape the model lacks, so applying it fades jawOpen from 0.6 to 0 and
    // writes nothing else.
    makeFace({{"alien", staticEmotion({{"antennaUp", 1.0}})},
              {"emptySteps", animatedEmotion("", QJsonArray{}, 1.0, 1, {{"blendShapes", QJsonObject{{"jawOpen", 1.0}}}})}});
    face->setBlendShapeWeight("jawOpen", 0.6f);
    face->applyEmotion("alien", 1.0f, 0.5);
    run(1.0);
    EXPECT_EQ(weight("jawOpen"), 0.0f);

    // An animated entry with an empty step list plays as a static one.
    face->applyEmotion("emptySteps", 1.0f, 0.5);
    // jawOpen starts at 0, so the entry's static blendShapes fade in over 0.5 s to their full 1.0.
    run(0.6);
    EXPECT_FLOAT_EQ(weight("jawOpen"), 1.0f);
    EXPECT_FALSE(face->currentAnimatedEmotion());

    LogCapture log;
    face->applyEmotion("ghost", 1.0f, 0.5);
    EXPECT_EQ(log.lines(), QStringList{"⚠️ Emotion 'ghost' not found"});
    // faceStates keeps only the two true values, one from each emotion that was found.
    EXPECT_EQ(faceStates, (QList<bool>{true, true}));
}

TEST_F(FaceTest, ResetShowsNeutralAndCancelsAPendingFadeIn)
{
    makeFace({{"neutral", staticEmotion({{"browInnerUp", 0.1}, {"notOnThisModel", 0.5}})},
              {"smile", staticEmotion({{"mouthSmileLeft", 1.0}})}});
    face->setBlendShapeWeight("jawOpen", 0.7f);
    face->applyEmotion("smile", 1.0f, 1.0);
    run(0.1);
    LogCapture log;
    // Reset writes at once: jawOpen goes to 0 and browInnerUp to the neutral entry's 0.1. The
    // notOnThisModel shape is ignored, and no fade remains.
    face->resetToNeutral();
    EXPECT_EQ(log.lines(), QStringList{"🎭 Reset to neutral → onFaceStateChanged(false)"});
    EXPECT_EQ(faceStates, (QList<bool>{true, false}));
    EXPECT_EQ(weight("jawOpen"), 0.0f);
    EXPECT_FLOAT_EQ(weight("browInnerUp"), 0.1f);
    EXPECT_EQ(face->activeFadeCount(), 0);
    // The smile's fade-in was due at 0.4 s; the reset dropped it.
    run(2.0);
    EXPECT_EQ(weight("mouthSmileLeft"), 0.0f);
}

TEST_F(FaceTest, TemporaryEmotionEntersWithItsIntensityOnce)
{
    makeFace({});
    face->setBlendShapeWeight("browInnerUp", 0.5f);
    FacialEmotionData data;
    data.id = "preview";
    data.blendShapes = {{"mouthSmileLeft", 1.0f}};
    LogCapture log;
    // Unlike applyEmotion, other shapes drop to 0 at once and intensity applies only once, so the
    // 1.0 smile at 0.5 ends at 0.5.
    face->applyTemporaryEmotion(data, 0.5f);
    EXPECT_EQ(log.lines(), QStringList{"🎭 Applied temporary emotion 'preview' → onFaceStateChanged(true)"});
    EXPECT_EQ(weight("browInnerUp"), 0.0f);
    // Still 0 at 0.04 s, before the fade-in starts at 0.05 s.
    run(0.04);
    EXPECT_EQ(weight("mouthSmileLeft"), 0.0f);
    // 0.05 s later: nothing left to fade out, so the 0.3 s fade-in starts.
    run(0.36);
    EXPECT_FLOAT_EQ(weight("mouthSmileLeft"), 0.5f);
}

TEST_F(FaceTest, BlinkClosesAndReturnsToTheEarlierWeights)
{
    makeFace({});
    face->setBlendShapeWeight("eyeBlinkLeft", 0.3f);
    face->setBlendShapeWeight("eyeBlinkRight", 0.3f);
    // Timeline: the eyelids close over 0.15 s to 1.0, hold for 0.05 s, then open over 0.15 s back
    // to the 0.3 they had before.
    face->blink();
    run(0.15);
    EXPECT_FLOAT_EQ(weight("eyeBlinkLeft"), 1.0f);
    EXPECT_FLOAT_EQ(weight("eyeBlinkRight"), 1.0f);
    run(0.05 + 0.15);
    EXPECT_FLOAT_EQ(weight("eyeBlinkLeft"), 0.3f);

    // A model without eyelid shapes: nothing happens.
    scene = makeAvatarScene({"jawOpen"});
    // Rebuilds the manager on the new scene, whose only shape is jawOpen.
    makeFace({});
    face->blink();
    run(0.5);
    EXPECT_EQ(face->activeFadeCount(), 0);
}

TEST_F(FaceTest, AvailableEmotionsAndIcons)
{
    // The order list is kept as given, minus unknown names, so "b" appears twice and "a" is left
    // out. An unknown emotion gets the face.smiling icon.
    makeFace({{"a", staticEmotion({{"jawOpen", 1}})}, {"b", staticEmotion({{"jawOpen", 1}})}},
             QJsonArray{"b", "ghost", "b"});
    EXPECT_EQ(face->availableEmotions(), (QStringList{"b", "b"}));
    EXPECT_EQ(face->emotionIcon("a"), "star");
    EXPECT_EQ(face->emotionIcon("ghost"), "face.smiling");

    makeFace({{"b", staticEmotion({{"jawOpen", 1}})}, {"a", staticEmotion({{"jawOpen", 1}})}}, QJsonArray{"ghost"});
    // An order with no known name falls back to every catalogue name, here "a" then "b".
    EXPECT_EQ(face->availableEmotions(), (QStringList{"a", "b"}));
}

TEST_F(FaceTest, MicroVariation)
{
    const BlendShapeWeights weights{{"mouthSmileLeft", 1.4f}, {"jawOpen", -0.1f}, {"eyeSquintLeft", 0.5f}};
    // With zero variation and zero asymmetry, values are only clamped to [0, 1].
    EXPECT_EQ(FacialAnimationManager::applyMicroVariation(weights, 0.0f, 0.0f),
              (BlendShapeWeights{{"mouthSmileLeft", 1.0f}, {"jawOpen", 0.0f}, {"eyeSquintLeft", 0.5f}}));
    // One offset for all shapes; no twin, no asymmetry.
    StageRandom::seedForTesting(3);
    for (int i = 0; i < 50; ++i) {
        const auto varied =
            FacialAnimationManager::applyMicroVariation({{"mouthSmileLeft", 0.5f}, {"jawOpen", 0.3f}}, 0.05f, 0.5f);
        EXPECT_NEAR(varied["mouthSmileLeft"] - 0.5f, varied["jawOpen"] - 0.3f, 1e-6);
        EXPECT_LE(std::abs(varied["jawOpen"] - 0.3f), 0.05f + 1e-6);
    }
    // Twins move apart by the asymmetry, squints by 0.7 of it.
    for (int i = 0; i < 50; ++i) {
        const auto varied = FacialAnimationManager::applyMicroVariation(
            {{"mouthSmileLeft", 0.5f}, {"mouthSmileRight", 0.5f}, {"eyeSquintLeft", 0.5f}, {"eyeSquintRight", 0.5f}},
            0.0f, 0.2f);
        const float a = varied["mouthSmileLeft"] - 0.5f;
        EXPECT_NEAR(varied["mouthSmileRight"], 0.5f - a, 1e-6);
        EXPECT_NEAR(varied["eyeSquintLeft"], 0.5f + 0.7f * a, 1e-6);
        EXPECT_LE(std::abs(a), 0.2f + 1e-6);
    }
    StageRandom::seedForTesting(0);
}

TEST_F(FaceTest, DestroyedManagerLeavesNoTimers)
{
    // Deleting the manager while a fade-in, a blink and a looping animated emotion are pending
    // must cancel every timer it scheduled, so none are pending 3 s later.
    makeFace({{"smile", staticEmotion({{"mouthSmileLeft", 1.0}})},
              {"loop", animatedEmotion("", QJsonArray{QJsonObject{{"jawOpen", 1}}}, 1.0, -1)}});
    face->applyEmotion("smile", 1.0f, 1.0);
    face->blink();
    face->applyEmotion("loop", 1.0f, 1.0);
    face.reset();
    run(3.0);
    EXPECT_EQ(driver.timers.pendingCount(), 0);
}
} // namespace
