#pragma once

#include "core/RenderQualitySettings.h"
#include "scene/SceneView.h"

class Scene;

// What the avatar spares a software OpenGL renderer (Mesa's llvmpipe on
// machines without a GPU), which draws every frame on the CPU: simplified
// meshes always (they differ from the full ones by under half a pixel), and
// at the default render quality also no multisampling and a 512-texel
// shadow map read with 4 samples (the avatar's soft self-shadows look the
// same at its size on screen; at 256 texels round edges of its shadow turn
// jagged), so that the idle avatar costs a fraction of a core. A render quality the user chose keeps its preset exactly.
class RendererBudget
{
public:
    static constexpr int sparedShadowMapSize = 512;
    static constexpr int sparedShadowSamples = 4;

    RendererBudget(bool softwareRenderer, bool qualityChosen);
    // From the machine's renderer and the settings: the quality counts as
    // chosen once the user has stored one ("renderQuality").
    static RendererBudget forThisMachine();

    bool isSoftwareRenderer() const { return m_software; }
    // Whether the default quality is being spared.
    bool sparesQuality() const { return m_software && !m_qualityChosen; }
    // The user picked a quality: its preset from now on.
    void qualityChosen() { m_qualityChosen = true; }

    SceneView::Antialiasing antialiasing(const RenderQualitySettings &preset) const;
    // The shadow maps of the scene's lights and the view's detail.
    void apply(Scene &scene, SceneView &view) const;

private:
    bool m_software;
    bool m_qualityChosen;
};
