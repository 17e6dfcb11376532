#include "RendererBudget.h"

#include "RenderQualityPresets.h"

#include "core/ActiveUser.h"
#include "platform/Log.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include <QSettings>

#include <algorithm>

RendererBudget::RendererBudget(bool softwareRenderer, bool qualityChosen)
    : m_software(softwareRenderer)
    , m_qualityChosen(qualityChosen)
{
}

RendererBudget RendererBudget::forThisMachine()
{
    const RendererBudget budget(SceneView::isSoftwareRenderer(SceneView::openGLRenderer()),
                                QSettings().contains(userScopedKey(QStringLiteral("renderQuality"))));
    static bool told = false;
    if (budget.sparesQuality() && !told) {
        told = true;
        Log::write(QStringLiteral("🎨 Software renderer: the default quality draws without multisampling, with %1-texel "
                                  "shadows and simplified meshes")
                       .arg(sparedShadowMapSize));
    }
    return budget;
}

SceneView::Antialiasing RendererBudget::antialiasing(const RenderQualitySettings &preset) const
{
    return sparesQuality() ? SceneView::None : RenderQualityPresets::antialiasing(preset.antialiasingMode);
}

void RendererBudget::apply(Scene &scene, SceneView &view) const
{
    view.setReducedDetail(m_software);
    if (!sparesQuality())
        return;
    scene.rootNode()->enumerate([](const std::shared_ptr<SceneNode> &node, bool &) {
        Light *light = node->light().get();
        if (!light || !light->castsShadow || light->shadowMapSize <= sparedShadowMapSize)
            return;
        // The same blur in the scene: the radius counts texels.
        light->shadowRadius *= float(sparedShadowMapSize) / float(light->shadowMapSize);
        light->shadowMapSize = sparedShadowMapSize;
        light->shadowSampleCount = std::min(light->shadowSampleCount, sparedShadowSamples);
    });
}
