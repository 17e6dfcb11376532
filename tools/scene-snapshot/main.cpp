// scene-snapshot MODEL.glb OUT.png [--size WxH] [--animation FILE.glb --time SECONDS]
//                [--morph NAME=WEIGHT ...] [--quality economy|balanced|maximum]
//
// Loads a model the way the desktop avatar does, lights it with the
// render-quality rig, optionally poses it with an animation file bound by
// bone names and sets blend shapes, frames it with the avatar's orthographic
// camera (the model at rest, with its blend shapes, spans the middle half of
// the picture's height; one too wide for that spans the middle three quarters
// of its width; one of any depth is drawn whole), and writes one frame as a
// PNG with alpha. Needs an OpenGL display (Xvfb will do). Exits non-zero
// with a message on anything it cannot do.

#include "scene/AnimationPlayer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/GltfLoader.h"
#include "scene/Light.h"
#include "scene/Morpher.h"
#include "scene/OffscreenRenderer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include "platform/MediaClock.h"
#include "tools/commandline/ToolApplication.h"
#include "tools/commandline/ToolCommandLine.h"

#include <QRegularExpression>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {
// The parts of a render-quality preset a still picture needs.
struct Quality
{
    AntialiasingMode antialiasing;
    Material::LightingModel lightingModel;
    bool shadows;
    Light::ShadowMode shadowMode;
    int shadowSamples;
    float shadowRadius;
    float shadowAlpha;
    float key;
    float fill;
    float rim; // 0: no rim light
    float ambient;
};

std::optional<Quality> qualityNamed(const QString &name)
{
    using LM = Material::LightingModel;
    using SM = Light::ShadowMode;
    if (name == "economy")
        return Quality{AntialiasingMode::none, LM::blinn, false, SM::modulated, 4, 1.0f, 0.3f, 600, 300, 0, 600};
    if (name == "balanced")
        return Quality{AntialiasingMode::multisampling2X, LM::physicallyBased, true, SM::modulated, 8, 2.0f, 0.35f, 600,
                       400, 700, 400};
    if (name == "maximum")
        return Quality{AntialiasingMode::multisampling4X, LM::physicallyBased, true, SM::deferred, 16, 3.0f, 0.4f, 800,
                       400, 600, 400};
    return std::nullopt;
}

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "scene-snapshot: %s\n", qPrintable(message));
    std::exit(1);
}

// Materials take the preset's lighting model; absent roughness and
// metalness become 0.7 and 0; meshes cast shadows with the preset.
void applyMaterials(Scene &scene, const Quality &quality)
{
    scene.rootNode()->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &) {
        if (!node->geometry())
            return;
        for (const auto &material : node->geometry()->materials()) {
            material->lightingModel = quality.lightingModel;
            if (!material->roughness.hasContents())
                material->roughness = Material::Scalar::number(0.7f);
            if (!material->metalness.hasContents())
                material->metalness = Material::Scalar::number(0.0f);
        }
        node->setCastsShadow(quality.shadows);
    });
}

void addLights(Scene &scene, const Quality &quality)
{
    bool hasLight = false;
    scene.rootNode()->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &stop) {
        hasLight = stop = bool(node->light());
    });
    if (hasLight)
        return; // a model that brings its own lights keeps them alone
    const auto add = [&](Light::Type type, glm::vec3 color, float intensity, glm::vec3 euler) {
        auto node = SceneNode::make();
        auto light = std::make_shared<Light>();
        light->type = type;
        light->color = color;
        light->intensity = intensity;
        node->setLight(light);
        if (type == Light::Type::directional)
            node->setEulerAngles(euler.x, euler.y, euler.z);
        scene.rootNode()->addChild(node);
        return light;
    };
    const float pi = glm::pi<float>();
    auto key = add(Light::Type::directional, {1.0f, 0.98f, 0.95f}, quality.key, {-pi / 4, pi / 6, 0});
    key->castsShadow = quality.shadows;
    key->shadowMode = quality.shadowMode;
    key->shadowRadius = quality.shadowRadius;
    key->shadowSampleCount = quality.shadowSamples;
    key->shadowColor = {0, 0, 0, quality.shadowAlpha};
    add(Light::Type::directional, {0.95f, 0.97f, 1.0f}, quality.fill, {-pi / 6, -pi / 8, 0});
    if (quality.rim > 0)
        add(Light::Type::directional, {1.0f, 0.95f, 0.9f}, quality.rim, {-pi / 3, pi, 0});
    add(Light::Type::ambient, {0.98f, 0.98f, 1.0f}, quality.ambient, {});
}

void pose(Scene &scene, const QString &file, double time)
{
    std::vector<std::shared_ptr<const AnimationClip>> clips;
    try {
        clips = GltfLoader().loadAnimations(file);
    } catch (const GltfLoadError &error) {
        fail(QStringLiteral("cannot load animation %1: %2").arg(file, error.description()));
    }
    if (clips.empty())
        fail(QStringLiteral("%1 holds no animation").arg(file));
    auto holder = scene.rootNode()->childNamed("Armature");
    if (!holder)
        holder = scene.rootNode();
    const double now = MediaClock::now();
    for (std::size_t i = 0; i < clips.size(); ++i) {
        auto player = AnimationPlayer::make(clips[i]);
        player->setRepeatCount(std::numeric_limits<double>::infinity());
        player->setTimeOffset(time);
        holder->addAnimationPlayer(player, QStringLiteral("animation_%1").arg(i));
        player->play();
    }
    scene.advanceAnimations(now);
}

void setMorphs(Scene &scene, const QStringList &assignments)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("([^=]+)=(-?[0-9.]+)")));
    for (const QString &assignment : assignments) {
        const auto match = form.match(assignment);
        bool ok = false;
        const float weight = match.hasMatch() ? match.captured(2).toFloat(&ok) : 0.0f;
        if (!ok)
            fail(QStringLiteral("--morph expects NAME=WEIGHT, got \"%1\"").arg(assignment));
        const QString name = match.captured(1);
        bool found = false;
        scene.rootNode()->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &) {
            if (node->morpher() && node->morpher()->setWeight(name, std::clamp(weight, 0.0f, 1.0f)))
                found = true;
        });
        if (!found)
            std::fprintf(stderr, "scene-snapshot: no blend shape \"%s\" in the model\n", qPrintable(name));
    }
}
} // namespace

int main(int argc, char **argv)
{
    const ToolApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scene-snapshot"));
    ToolCommandLine parser(QStringLiteral("Renders one frame of a glTF model to a PNG with alpha."));
    parser.addPositionalArgument(QStringLiteral("model"), QStringLiteral("The model, .glb or .gltf."));
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("The PNG to write."));
    parser.addOption({QStringLiteral("size"), QStringLiteral("Picture size in pixels (default 300x600)."),
                      QStringLiteral("WxH"), QStringLiteral("300x600")});
    parser.addOption({QStringLiteral("animation"), QStringLiteral("An animation file bound to the model by bone names."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("time"), QStringLiteral("Seconds into the animation (default 0)."),
                      QStringLiteral("seconds"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("morph"), QStringLiteral("A blend-shape weight, 0 to 1; may repeat."),
                      QStringLiteral("name=weight")});
    parser.addOption({QStringLiteral("quality"), QStringLiteral("economy, balanced (default) or maximum."),
                      QStringLiteral("mode"), QStringLiteral("balanced")});
    if (const std::optional<int> status = parser.read(2, 2))
        return *status;

    const QStringList files = parser.positionalArguments();
    static const QRegularExpression sizeForm(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,5})x([0-9]{1,5})")));
    const auto sizeMatch = sizeForm.match(parser.value("size"));
    const QSize size = sizeMatch.hasMatch() ? QSize(sizeMatch.captured(1).toInt(), sizeMatch.captured(2).toInt())
                                            : QSize();
    if (size.isEmpty() || size.width() > 8192 || size.height() > 8192)
        fail(QStringLiteral("--size expects WxH up to 8192x8192, got \"%1\"").arg(parser.value("size")));
    bool timeOk = false;
    const double time = parser.value("time").toDouble(&timeOk);
    if (!timeOk || time < 0)
        fail(QStringLiteral("--time expects seconds, got \"%1\"").arg(parser.value("time")));
    const auto quality = qualityNamed(parser.value("quality"));
    if (!quality)
        fail(QStringLiteral("--quality expects economy, balanced or maximum, got \"%1\"").arg(parser.value("quality")));
    if (const std::optional<int> status = app.requireDisplay())
        return *status;

    std::shared_ptr<Scene> scene;
    try {
        scene = GltfLoader().loadScene(files[0]);
    } catch (const GltfLoadError &error) {
        fail(QStringLiteral("cannot load model %1: %2").arg(files[0], error.description()));
    }
    applyMaterials(*scene, *quality);
    addLights(*scene, *quality);
    if (parser.isSet("animation"))
        pose(*scene, parser.value("animation"), time);
    setMorphs(*scene, parser.values("morph"));
    // Framed as the desktop avatar is, on the model's rest pose with the
    // blend shapes as they are now; a model too wide for that is framed by
    // its width.
    const auto camera = SceneNode::make(QStringLiteral("rpm_camera"));
    camera->setCamera(std::make_shared<Camera>());
    const BoundingBox box = scene->rootNode()->descendantsBoundingBox().value_or(BoundingBox{});
    Camera::frameOrthographically(*camera, box);
    if (!box.isEmpty()) {
        const double halfWidths = 1.5 * size.width() / size.height(); // in half heights, with the margins
        camera->camera()->orthographicScale = std::max(camera->camera()->orthographicScale, box.size().x / halfWidths);
        // The avatar's framing stands 5 units before the model's centre and
        // sees 100 units on: a deeper model would lose its front or its back.
        // A model more than 5 units across is seen from as far away as it is
        // across, and as far again past its centre: room for poses past its
        // rest bounds.
        const float extent = glm::length(box.size());
        if (extent > 5.0f) {
            camera->setPosition(box.center() + glm::vec3(0.0f, 0.0f, extent));
            camera->camera()->zFar = std::max(camera->camera()->zFar, 2.0 * double(extent));
        }
    }

    OffscreenRenderer renderer;
    if (!renderer.isValid())
        fail(QStringLiteral("no OpenGL 3.3 context (is there a display?)"));
    const QImage image = renderer.render(*scene, camera, size, quality->antialiasing);
    if (image.isNull())
        fail(QStringLiteral("rendering failed"));
    if (!image.save(files[1], "PNG"))
        fail(QStringLiteral("cannot write %1").arg(files[1]));
    return 0;
}
