#pragma once

#include "core/RenderQualitySettings.h"

#include <optional>

class Scene;
class SceneNode;

// Applies a render-quality preset to a loaded avatar scene: the material
// pass over every mesh and the light rig (key, fill, optional rim, ambient).
// Settings left out mean the balanced preset.
class AvatarSceneQuality
{
public:
    static void optimizeScene(Scene &scene, const std::optional<RenderQualitySettings> &settings = std::nullopt);
    static void optimizeNode(SceneNode &node, const RenderQualitySettings &settings);
    // Adds the rig unless a node anywhere in the scene carries a light;
    // returns the number of lights added.
    static int setupLighting(Scene &scene, const std::optional<RenderQualitySettings> &settings = std::nullopt);
    // Removes the lights among the root's direct children, then sets up again.
    static int updateLighting(Scene &scene, const RenderQualitySettings &settings);

private:
    static RenderQualitySettings orDefault(const std::optional<RenderQualitySettings> &settings);
};
