/*
 * Checks the render-quality presets, the material and lighting passes AvatarSceneQuality runs over
 * a scene, what RendererBudget trims for a software renderer, and how AvatarFraming finds the
 * avatar's root and its world-space bounds. Each test builds a fresh scene with makeScene: a
 * skeleton node under the root holding a sphere named "Body". Light checks read the root's direct
 * children in child order through rootLights, so an index such as lights[0] or lights[3] pins the
 * order in which the rig adds its lights. Log lines are checked through a LogCapture made before
 * the call that writes them.
 */
#include "stage/AvatarFraming.h"
#include "stage/AvatarSceneQuality.h"
#include "stage/RenderQualityPresets.h"
#include "stage/RendererBudget.h"

#include "platform/Log.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/LookAtConstraint.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include <gtest/gtest.h>

namespace {
// Looks only at the root's direct children, in child order, so a light on a deeper node, like the
// Lamp under Armature below, is never returned and the indices match the order the rig added them.
std::vector<std::shared_ptr<Light>> rootLights(const Scene &scene)
{
    std::vector<std::shared_ptr<Light>> lights;
    for (const auto &child : scene.rootNode()->children()) {
        if (child->light())
            lights.push_back(child->light());
    }
    return lights;
}

// A body (a sphere) under "Armature"; its material with the given values.
std::shared_ptr<Scene> makeScene(const QString &skeletonName = QStringLiteral("Armature"))
{
    auto scene = Scene::make();
    auto armature = SceneNode::make(skeletonName);
    auto body = SceneNode::make(QStringLiteral("Body"));
    // A 0.5 radius sphere centred at y = 0.9 spans y 0.4 to 1.4 in the skeleton's space;
    // VisibleBoundsInWorldSpace relies on these numbers.
    body->setGeometry(Geometry::makeSphere(0.5f));
    body->setPosition({0.0f, 0.9f, 0.0f});
    armature->addChild(body);
    scene->rootNode()->addChild(armature);
    return scene;
}
} // namespace

// Economy turns off multisampling, shadows and the rim light; balanced and maximum step up to 2X
// and 4X multisampling, and maximum uses deferred shadows.
TEST(RenderQualityTest, PresetsAndTheirTexts)
{
    const RenderQualitySettings economy = RenderQualityPresets::qualityPreset(RenderQualityMode::economy);
    EXPECT_EQ(economy.lightingModel, QStringLiteral("blinn"));
    EXPECT_EQ(RenderQualityPresets::antialiasing(economy.antialiasingMode), SceneView::None);
    EXPECT_FALSE(economy.shadowsEnabled);
    EXPECT_FALSE(economy.enableRimLight);
    EXPECT_EQ(economy.ambientLightIntensity, 600);

    const RenderQualitySettings balanced = RenderQualityPresets::qualityPreset(RenderQualityMode::balanced);
    EXPECT_EQ(RenderQualityPresets::antialiasing(balanced.antialiasingMode), SceneView::Multisampling2X);
    EXPECT_EQ(balanced.rimLightIntensity, 700);
    EXPECT_EQ(balanced.shadowSampleCount, 8);

    const RenderQualitySettings maximum = RenderQualityPresets::qualityPreset(RenderQualityMode::maximum);
    EXPECT_EQ(RenderQualityPresets::antialiasing(maximum.antialiasingMode), SceneView::Multisampling4X);
    EXPECT_EQ(RenderQualityPresets::shadowMode(maximum.shadowMode), Light::ShadowMode::deferred);
    EXPECT_EQ(maximum.keyLightIntensity, 800);

    // These three texts resolve to none, blinn and forward, so a text the presets don't match
    // never turns on multisampling, physically based lighting or deferred shadows.
    EXPECT_EQ(RenderQualityPresets::antialiasing(QStringLiteral("msaa8")), SceneView::None);
    EXPECT_EQ(RenderQualityPresets::lightingModel(QStringLiteral("PhysicallyBased")), Material::LightingModel::blinn);
    EXPECT_EQ(RenderQualityPresets::shadowMode(QStringLiteral("soft")), Light::ShadowMode::forward);
}

TEST(SceneQualityTest, MaterialPassKeepsWhatTheModelBrings)
{
    auto scene = makeScene();
    // Body sits under Armature, not the root, so childNamed finds nodes below the direct children.
    auto body = scene->rootNode()->childNamed(QStringLiteral("Body"));
    auto plain = body->geometry()->firstMaterial();
    plain->doubleSided = true;
    plain->transparency = 0.0f;
    plain->transparencyMode = Material::TransparencyMode::rgbZero;
    // The second material brings its own roughness and metalness and is half transparent, so the
    // pass must keep its values and its rgbZero mode while the plain material gets the defaults
    // 0.7 and 0.0, becomes single-sided and switches to aOne.
    auto textured = std::make_shared<Material>();
    textured->roughness = Material::Scalar::number(0.2f);
    textured->metalness = Material::Scalar::number(1.0f);
    textured->transparency = 0.5f;
    textured->transparencyMode = Material::TransparencyMode::rgbZero;
    body->geometry()->setMaterials({plain, textured});

    // Balanced switches both materials to physically based lighting and lets the body cast
    // shadows.
    AvatarSceneQuality::optimizeScene(*scene, RenderQualityPresets::qualityPreset(RenderQualityMode::balanced));
    EXPECT_EQ(plain->lightingModel, Material::LightingModel::physicallyBased);
    EXPECT_FALSE(plain->doubleSided);
    EXPECT_EQ(plain->transparencyMode, Material::TransparencyMode::aOne);
    EXPECT_FLOAT_EQ(plain->roughness.value, 0.7f);
    EXPECT_FLOAT_EQ(plain->metalness.value, 0.0f);
    EXPECT_FLOAT_EQ(textured->roughness.value, 0.2f);
    EXPECT_FLOAT_EQ(textured->metalness.value, 1.0f);
    EXPECT_EQ(textured->transparencyMode, Material::TransparencyMode::rgbZero);
    EXPECT_TRUE(body->castsShadow());

    // Running the pass again on an already processed scene re-applies the new preset: economy goes
    // back to blinn and takes the body's shadows away.
    AvatarSceneQuality::optimizeScene(*scene, RenderQualityPresets::qualityPreset(RenderQualityMode::economy));
    EXPECT_EQ(plain->lightingModel, Material::LightingModel::blinn);
    EXPECT_FALSE(body->castsShadow());
}

TEST(SceneQualityTest, LightRigPerQualityAndItsReplacement)
{
    auto scene = makeScene();
    LogCapture log;
    EXPECT_EQ(AvatarSceneQuality::setupLighting(*scene), 4); // balanced by default
    EXPECT_TRUE(log.contains(QStringLiteral("   💡 Lighting setup complete: 4 lights (quality: with shadows)")));
    auto lights = rootLights(*scene);
    // The balanced rig: a directional light casting modulated shadows at 0.35 alpha first, ambient
    // last.
    ASSERT_EQ(lights.size(), 4u);
    EXPECT_EQ(lights[0]->type, Light::Type::directional);
    EXPECT_TRUE(lights[0]->castsShadow);
    EXPECT_EQ(lights[0]->shadowMode, Light::ShadowMode::modulated);
    EXPECT_FLOAT_EQ(lights[0]->shadowColor.a, 0.35f);
    // 700 matches balanced.rimLightIntensity from the preset test.
    EXPECT_FLOAT_EQ(lights[2]->intensity, 700);
    EXPECT_EQ(lights[3]->type, Light::Type::ambient);

    EXPECT_EQ(AvatarSceneQuality::setupLighting(*scene), 0); // a scene with lights gets no second rig

    // updateLighting replaces the rig rather than adding to it: the root holds exactly 3 lights
    // afterwards, with economy's rim light switched off.
    EXPECT_EQ(AvatarSceneQuality::updateLighting(*scene, RenderQualityPresets::qualityPreset(RenderQualityMode::economy)), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("   💡 Lighting setup complete: 3 lights (quality: no shadows)")));
    lights = rootLights(*scene);
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_FALSE(lights[0]->castsShadow);

    // Maximum brings back 4 lights, with the key at maximum.keyLightIntensity of 800, 16 shadow
    // samples and a 3.0 shadow radius.
    AvatarSceneQuality::updateLighting(*scene, RenderQualityPresets::qualityPreset(RenderQualityMode::maximum));
    lights = rootLights(*scene);
    ASSERT_EQ(lights.size(), 4u);
    EXPECT_EQ(lights[0]->shadowMode, Light::ShadowMode::deferred);
    EXPECT_EQ(lights[0]->shadowSampleCount, 16);
    EXPECT_FLOAT_EQ(lights[0]->shadowRadius, 3.0f);
    EXPECT_FLOAT_EQ(lights[0]->intensity, 800);
    EXPECT_FLOAT_EQ(lights[2]->intensity, 600);
}

// A software renderer is spared full-detail meshes at every level, and at
// balanced (whether picked or not) multisampling, half the shadow map's
// resolution (with the same blur in the scene) and half its samples;
// economy, maximum and every level on a GPU keep their presets.
TEST(SceneQualityTest, WhatASoftwareRendererIsSpared)
{
    // Expected values after the budget is applied: software balanced halves the 1024 map to 512,
    // the radius from 2.0 to 1.0 and the samples from 8 to 4, while every software case also gets
    // reduced detail.
    struct Case
    {
        bool software;
        RenderQualityMode mode;
        SceneView::Antialiasing antialiasing;
        int shadowMapSize;
        float shadowRadius;
        int shadowSamples;
        bool reducedDetail;
    };
    for (const Case &c : {Case{true, RenderQualityMode::balanced, SceneView::None, 512, 1.0f, 4, true},
                          Case{true, RenderQualityMode::maximum, SceneView::Multisampling4X, 1024, 3.0f, 16, true},
                          Case{false, RenderQualityMode::balanced, SceneView::Multisampling2X, 1024, 2.0f, 8, false},
                          Case{false, RenderQualityMode::maximum, SceneView::Multisampling4X, 1024, 3.0f, 16, false}}) {
        SCOPED_TRACE(testing::Message() << "software " << c.software << ", " << c.mode.rawValue().toStdString());
        const RenderQualitySettings preset = RenderQualityPresets::qualityPreset(c.mode);
        const RendererBudget budget(c.software);
        EXPECT_EQ(budget.antialiasing(preset), c.antialiasing);
        const auto scene = makeScene();
        AvatarSceneQuality::setupLighting(*scene, preset);
        SceneView view;
        budget.apply(*scene, view, preset);
        // If a second call halved again, the software balanced case would read a 256 map and 2
        // samples.
        budget.apply(*scene, view, preset); // once is what counts
        // The first root light is the directional key light; asserting it casts shadows makes
        // every case, balanced included, a shadowed rig.
        const auto key = rootLights(*scene).front();
        ASSERT_TRUE(key->castsShadow);
        EXPECT_EQ(key->shadowMapSize, c.shadowMapSize);
        EXPECT_EQ(key->shadowRadius, c.shadowRadius);
        EXPECT_EQ(key->shadowSampleCount, c.shadowSamples);
        EXPECT_EQ(view.reducedDetail(), c.reducedDetail);
    }
}

// The lamp sits under Armature, below the root's direct children, yet both calls return 0 and
// leave it in place, so the check for existing lights looks through the whole tree.
TEST(SceneQualityTest, AModelWithItsOwnLightGetsNoRig)
{
    auto scene = makeScene();
    auto lamp = SceneNode::make(QStringLiteral("Lamp"));
    lamp->setLight(std::make_shared<Light>());
    scene->rootNode()->childNamed(QStringLiteral("Armature"))->addChild(lamp);
    EXPECT_EQ(AvatarSceneQuality::setupLighting(*scene), 0);
    EXPECT_EQ(AvatarSceneQuality::updateLighting(*scene, RenderQualityPresets::qualityPreset(RenderQualityMode::maximum)), 0);
    EXPECT_TRUE(scene->rootNode()->childNamed(QStringLiteral("Lamp")));
}

TEST(AvatarFramingTest, FindsTheAvatarRootByNameThenByContent)
{
    struct Case
    {
        QString skeleton;
        QString expected;
    };
    // Each skeleton name, including the prefixed one, is found as the root on its own.
    for (const Case &c : {Case{"Armature", "Armature"}, Case{"Hips", "Hips"}, Case{"mixamorig:Hips", "mixamorig:Hips"},
                          Case{"Skeleton", "Skeleton"}}) {
        auto scene = makeScene(c.skeleton);
        auto root = AvatarFraming::findAvatarRoot(*scene->rootNode());
        ASSERT_TRUE(root) << c.skeleton.toStdString();
        EXPECT_EQ(root->name(), c.expected);
    }
    // "Root" comes before "Hips", wherever it is.
    auto scene = makeScene(QStringLiteral("Hips"));
    scene->rootNode()->childNamed(QStringLiteral("Body"))->addChild(SceneNode::make(QStringLiteral("Root")));
    EXPECT_EQ(AvatarFraming::findAvatarRoot(*scene->rootNode())->name(), QStringLiteral("Root"));
    // A scene with no nodes has no avatar root, and the result is null.
    EXPECT_FALSE(AvatarFraming::findAvatarRoot(*Scene::make()->rootNode()));

    // One look-at constraint goes on the found root, with gimbal lock on and no target yet.
    AvatarFraming::setupAvatarConstraints(*scene);
    const auto &constraints = scene->rootNode()->childNamed(QStringLiteral("Root"))->constraints();
    ASSERT_EQ(constraints.size(), 1u);
    EXPECT_TRUE(constraints[0]->gimbalLockEnabled);
    EXPECT_FALSE(constraints[0]->target.lock());
}

TEST(AvatarFramingTest, VisibleBoundsInWorldSpace)
{
    auto scene = makeScene();
    scene->rootNode()->childNamed(QStringLiteral("Armature"))->setScale({2.0f, 2.0f, 2.0f});
    const BoundingBox box = AvatarFraming::visibleBoundingBox(*scene->rootNode());
    // With the skeleton scaled by 2, the sphere's span of 0.4 to 1.4 becomes 0.8 to 2.8, and its
    // radius 0.5 becomes 1.0 on x.
    EXPECT_NEAR(box.min.y, 0.8f, 1e-4);
    EXPECT_NEAR(box.max.y, 2.8f, 1e-4);
    EXPECT_NEAR(box.max.x, 1.0f, 1e-4);

    LogCapture log;
    // With nothing to measure, the box has zero size and a warning is logged.
    const BoundingBox empty = AvatarFraming::visibleBoundingBox(*Scene::make()->rootNode());
    EXPECT_EQ(empty.size(), glm::vec3(0.0f));
    EXPECT_TRUE(log.contains(QStringLiteral("   ⚠️ No visible geometry found, using root bounding box")));
}
