/*
 * Applies render-quality settings to a scene. optimizeScene visits every node, and optimizeNode
 * rewrites the materials of each node that has geometry. setupLighting adds a rig of three or four
 * lights when the scene has none, and updateLighting swaps the root-level lights for a new rig.
 * Absent settings resolve through orDefault to the balanced preset, so each public entry point
 * works from a full settings value.
 */
#include "AvatarSceneQuality.h"

#include "RenderQualityPresets.h"

#include "platform/Log.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include <glm/gtc/constants.hpp>

#include <vector>

RenderQualitySettings AvatarSceneQuality::orDefault(const std::optional<RenderQualitySettings> &settings)
{
    return settings ? *settings : RenderQualityPresets::qualityPreset(RenderQualityMode::balanced);
}

void AvatarSceneQuality::optimizeScene(Scene &scene, const std::optional<RenderQualitySettings> &settings)
{
    const RenderQualitySettings applied = orDefault(settings);
    // The stop flag is never set, so every node in the tree is visited.
    scene.rootNode()->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &) { optimizeNode(*node, applied); });
    Log::write(QStringLiteral("   🚀 Scene optimized with ") + applied.lightingModel + QStringLiteral(" lighting model"));
}

void AvatarSceneQuality::optimizeNode(SceneNode &node, const RenderQualitySettings &settings)
{
    const std::shared_ptr<Geometry> &geometry = node.geometry();
    if (!geometry)
        return;
    // Subdivision is switched off on every mesh, whatever the settings say.
    geometry->subdivisionLevel = 0;
    const Material::LightingModel model = RenderQualityPresets::lightingModel(settings.lightingModel);
    for (const std::shared_ptr<Material> &material : geometry->materials()) {
        material->lightingModel = model;
        material->writesToDepthBuffer = true;
        material->doubleSided = false;
        material->fillMode = Material::FillMode::fill;
        // Nearly opaque materials (transparency below 0.01) get the aOne mode; all others keep
        // their transparency mode.
        if (material->transparency < 0.01f)
            material->transparencyMode = Material::TransparencyMode::aOne;
        // Values the model brings (and those of an earlier pass) stay.
        if (!material->roughness.hasContents())
            material->roughness = Material::Scalar::number(float(settings.roughness));
        if (!material->metalness.hasContents())
            material->metalness = Material::Scalar::number(float(settings.metalness));
    }
    // Shadow casting is set on every mesh node from the settings, so it is also switched off when
    // shadows are disabled.
    node.setCastsShadow(settings.shadowsEnabled);
}

int AvatarSceneQuality::setupLighting(Scene &scene, const std::optional<RenderQualitySettings> &settings)
{
    const RenderQualitySettings applied = orDefault(settings);
    bool hasLight = false;
    scene.rootNode()->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &stop) {
        // hasLight holds the answer for the last node visited, so the result relies on stop ending
        // the walk at the first light.
        hasLight = bool(node->light());
        stop = hasLight;
    });
    if (hasLight)
        return 0;

    const float pi = glm::pi<float>();
    int added = 0;
    auto add = [&](Light::Type type, const glm::vec3 &color, double intensity, const glm::vec3 &euler) {
        auto light = std::make_shared<Light>();
        light->type = type;
        light->color = color;
        light->intensity = float(intensity);
        auto node = SceneNode::make();
        node->setLight(light);
        // Ambient light has no direction, so its node keeps its default orientation.
        if (type != Light::Type::ambient)
            node->setEulerAngles(euler.x, euler.y, euler.z);
        scene.rootNode()->addChild(node);
        ++added;
        return light;
    };

    // The key light is a warm white, pitched by −π/4 and turned by π/6; it is the only light that
    // carries shadow settings.
    const std::shared_ptr<Light> key = add(Light::Type::directional, {1.0f, 0.98f, 0.95f}, applied.keyLightIntensity,
                                           {-pi / 4, pi / 6, 0.0f});
    key->castsShadow = applied.shadowsEnabled;
    key->shadowMode = RenderQualityPresets::shadowMode(applied.shadowMode);
    // Radius, sample count and colour are set only when shadows are on; the alpha on black sets
    // how dark the shadow is.
    if (applied.shadowsEnabled) {
        key->shadowRadius = float(applied.shadowRadius);
        key->shadowSampleCount = int(applied.shadowSampleCount);
        key->shadowColor = {0.0f, 0.0f, 0.0f, float(applied.shadowAlpha)};
    }
    // The fill light is slightly cool and turned to the other side (−π/8) from the key light.
    add(Light::Type::directional, {0.95f, 0.97f, 1.0f}, applied.fillLightIntensity, {-pi / 6, -pi / 8, 0.0f});
    // The rim light is turned by π so it lights from behind; without it the rig has three lights.
    if (applied.enableRimLight)
        add(Light::Type::directional, {1.0f, 0.95f, 0.9f}, applied.rimLightIntensity, {-pi / 3, pi, 0.0f});
    add(Light::Type::ambient, {0.98f, 0.98f, 1.0f}, applied.ambientLightIntensity, {});

    Log::write(QStringLiteral("   💡 Lighting setup complete: %1 lights (quality: %2)")
                   .arg(added)
                   .arg(applied.shadowsEnabled ? QStringLiteral("with shadows") : QStringLiteral("no shadows")));
    return added;
}

int AvatarSceneQuality::updateLighting(Scene &scene, const RenderQualitySettings &settings)
{
    std::vector<std::shared_ptr<SceneNode>> lights;
    // Only the root's direct children are searched. A light nested deeper stays, and setupLighting
    // then finds it, adds no rig and returns 0.
    for (const std::shared_ptr<SceneNode> &child : scene.rootNode()->children()) {
        if (child->light())
            lights.push_back(child);
    }
    // Removal waits until after the loop, so the children list does not change while it is being
    // iterated.
    for (const std::shared_ptr<SceneNode> &node : lights)
        node->removeFromParent();
    return setupLighting(scene, settings);
}
