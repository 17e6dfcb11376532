/*
 * Defines the three render quality presets as plain settings with string-valued modes, and maps
 * those strings back to scene, material and light enums. Each mapper returns a value for any
 * string, falling back to a fixed choice when the text matches none it knows.
 */
#include "RenderQualityPresets.h"

RenderQualitySettings RenderQualityPresets::qualityPreset(RenderQualityMode mode)
{
    RenderQualitySettings settings;
    // Roughness and metalness are the same for every mode; only lighting, antialiasing, shadows
    // and light intensities differ.
    settings.roughness = 0.7;
    settings.metalness = 0.0;
    switch (mode) {
    case RenderQualityMode::economy:
        settings.lightingModel = QStringLiteral("blinn");
        settings.antialiasingMode = QStringLiteral("none");
        // Shadows are off in economy, but the shadow fields are still filled, so the settings
        // carry a complete shadow setup even when it is disabled.
        settings.shadowsEnabled = false;
        settings.shadowMode = QStringLiteral("modulated");
        settings.shadowSampleCount = 4;
        settings.shadowRadius = 1.0;
        settings.shadowAlpha = 0.3;
        settings.keyLightIntensity = 600;
        settings.fillLightIntensity = 300;
        settings.rimLightIntensity = 0;
        settings.ambientLightIntensity = 600;
        settings.enableRimLight = false;
        break;
    case RenderQualityMode::balanced:
        settings.lightingModel = QStringLiteral("physicallyBased");
        settings.antialiasingMode = QStringLiteral("multisampling2X");
        settings.shadowsEnabled = true;
        settings.shadowMode = QStringLiteral("modulated");
        settings.shadowSampleCount = 8;
        settings.shadowRadius = 2.0;
        settings.shadowAlpha = 0.35;
        settings.keyLightIntensity = 600;
        settings.fillLightIntensity = 400;
        settings.rimLightIntensity = 700;
        settings.ambientLightIntensity = 400;
        settings.enableRimLight = true;
        break;
    case RenderQualityMode::maximum:
        settings.lightingModel = QStringLiteral("physicallyBased");
        settings.antialiasingMode = QStringLiteral("multisampling4X");
        settings.shadowsEnabled = true;
        settings.shadowMode = QStringLiteral("deferred");
        settings.shadowSampleCount = 16;
        settings.shadowRadius = 3.0;
        settings.shadowAlpha = 0.4;
        settings.keyLightIntensity = 800;
        settings.fillLightIntensity = 400;
        settings.rimLightIntensity = 600;
        settings.ambientLightIntensity = 400;
        settings.enableRimLight = true;
        break;
    }
    return settings;
}

SceneView::Antialiasing RenderQualityPresets::antialiasing(const QString &antialiasingMode)
{
    // Exact, case-sensitive match; "none" and any unknown string give SceneView::None.
    if (antialiasingMode == QLatin1String("multisampling2X"))
        return SceneView::Multisampling2X;
    if (antialiasingMode == QLatin1String("multisampling4X"))
        return SceneView::Multisampling4X;
    return SceneView::None;
}

Material::LightingModel RenderQualityPresets::lightingModel(const QString &lightingModel)
{
    // Anything but "physicallyBased", economy's "blinn" included, maps to blinn.
    return lightingModel == QLatin1String("physicallyBased") ? Material::LightingModel::physicallyBased
                                                              : Material::LightingModel::blinn;
}

Light::ShadowMode RenderQualityPresets::shadowMode(const QString &shadowMode)
{
    if (shadowMode == QLatin1String("deferred"))
        return Light::ShadowMode::deferred;
    if (shadowMode == QLatin1String("modulated"))
        return Light::ShadowMode::modulated;
    // No preset produces "forward"; it is reached only by a string that is neither "deferred" nor
    // "modulated".
    return Light::ShadowMode::forward;
}
