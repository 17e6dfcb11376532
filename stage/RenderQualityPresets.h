#pragma once

#include "core/RenderQualityMode.h"
#include "core/RenderQualitySettings.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "scene/SceneView.h"

#include <QString>

// The fixed rendering parameters of each render-quality mode, and how their
// texts map onto the scene layer. Unknown texts (only possible in settings
// built by other code) give no antialiasing, Blinn shading and forward
// shadows.
class RenderQualityPresets
{
public:
    static RenderQualitySettings qualityPreset(RenderQualityMode mode);

    // "none", "multisampling2X", "multisampling4X".
    static SceneView::Antialiasing antialiasing(const QString &antialiasingMode);
    // "physicallyBased" (exactly), else Blinn.
    static Material::LightingModel lightingModel(const QString &lightingModel);
    // "deferred", "modulated", else forward.
    static Light::ShadowMode shadowMode(const QString &shadowMode);
};
