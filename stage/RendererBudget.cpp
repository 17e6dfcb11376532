/*
 * Decides how much a software OpenGL renderer is spared. forThisMachine() builds a budget from the
 * machine's renderer and logs the software case once per process. spares() holds only when the
 * renderer is software and the preset equals the balanced preset field for field; antialiasing()
 * and apply() both read that answer. apply() must run after the scene's lights were set up from
 * the same preset, because it rewrites their shadow settings in place.
 */
#include "RendererBudget.h"

#include "RenderQualityPresets.h"

#include "platform/Log.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include <algorithm>

RendererBudget::RendererBudget(bool softwareRenderer)
    : m_software(softwareRenderer)
{
}

RendererBudget RendererBudget::forThisMachine()
{
    const RendererBudget budget(SceneView::isSoftwareRenderer(SceneView::openGLRenderer()));
    // A function-local static, so the message is written once per process however many budgets are
    // built.
    static bool told = false;
    if (budget.isSoftwareRenderer() && !told) {
        told = true;
        Log::write(QStringLiteral("🎨 Software renderer: balanced quality draws without multisampling, with %1-texel "
                                  "shadows; meshes are simplified")
                       .arg(sparedShadowMapSize));
    }
    return budget;
}

bool RendererBudget::spares(const RenderQualitySettings &preset) const
{
    return m_software && preset == RenderQualityPresets::qualityPreset(RenderQualityMode::balanced);
}

SceneView::Antialiasing RendererBudget::antialiasing(const RenderQualitySettings &preset) const
{
    return spares(preset) ? SceneView::None : RenderQualityPresets::antialiasing(preset.antialiasingMode);
}

void RendererBudget::apply(Scene &scene, SceneView &view, const RenderQualitySettings &preset) const
{
    // Reduced detail follows the renderer alone and is set before the early return, so it applies
    // at every quality.
    view.setReducedDetail(m_software);
    if (!spares(preset))
        return;
    scene.rootNode()->enumerate([](const std::shared_ptr<SceneNode> &node, bool &) {
        Light *light = node->light().get();
        // Lights at or below 512 texels are skipped, so a second apply() changes nothing more.
        if (!light || !light->castsShadow || light->shadowMapSize <= sparedShadowMapSize)
            return;
        // The same blur in the scene: the radius counts texels.
        light->shadowRadius *= float(sparedShadowMapSize) / float(light->shadowMapSize);
        // Assigned only after the radius has been scaled, since the scale reads the old size: a
        // 2048-texel map with radius 4 ends at 512 texels with radius 1.
        light->shadowMapSize = sparedShadowMapSize;
        // Only lowers the count: 8 samples become 4, while 2 stay 2.
        light->shadowSampleCount = std::min(light->shadowSampleCount, sparedShadowSamples);
    });
}
