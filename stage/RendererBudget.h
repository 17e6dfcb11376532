#pragma once

#include "core/RenderQualitySettings.h"
#include "scene/SceneView.h"

class Scene;

// What the avatar spares a software OpenGL renderer (Mesa's llvmpipe on
// machines without a GPU), which draws every frame on the CPU: simplified
// meshes always (they differ from the full ones by under half a pixel), and
// at the balanced quality, the default, also no multisampling and a
// 512-texel shadow map read with 4 samples (the avatar's soft self-shadows
// look the same at its size on screen; at 256 texels round edges of its
// shadow turn jagged), so that the idle avatar costs a fraction of a core.
// Balanced is lightened whether the user picked it or not, so that picking
// the level the settings show changes nothing; economy and maximum keep
// their presets.
class RendererBudget
{
public:
    static constexpr int sparedShadowMapSize = 512;
    static constexpr int sparedShadowSamples = 4;
    // The CPU time of a frame at economy and at maximum against balanced on a
    // software renderer, as overlay_bench measures them (BM_QualityFrameCost).
    static constexpr double economyCost = 0.5;
    static constexpr double maximumCost = 3.0;

    explicit RendererBudget(bool softwareRenderer);
    // From the machine's renderer.
    static RendererBudget forThisMachine();

    bool isSoftwareRenderer() const { return m_software; }
    // Whether a preset is drawn lighter than it reads.
    bool spares(const RenderQualitySettings &preset) const;

    SceneView::Antialiasing antialiasing(const RenderQualitySettings &preset) const;
    // The shadow maps of the scene's lights (set up with `preset`) and the
    // view's detail.
    void apply(Scene &scene, SceneView &view, const RenderQualitySettings &preset) const;

private:
    bool m_software;
};
