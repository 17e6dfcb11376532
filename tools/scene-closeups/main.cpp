// scene-closeups OUT_FOLDER
//
// Renders close-ups of the code-built fixture avatar (detailed textures) to
// PNGs in OUT_FOLDER, each as rendered and over a checkerboard that shows
// the alpha edges: the face, the back of the hair, the body, the face with
// the jaw open, a smile and a closed eye, and the hair as a cut-out with
// 4x antialiasing and without. Needs an OpenGL display (Xvfb will do).
// Exits non-zero with a message on anything it cannot do.

#include "FixtureAvatar.h"

#include "tools/commandline/ToolApplication.h"
#include "tools/commandline/ToolCommandLine.h"

#include "scene/Camera.h"
#include "scene/GltfLoader.h"
#include "scene/Material.h"
#include "scene/Geometry.h"
#include "scene/Morpher.h"
#include "scene/OffscreenRenderer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "scene-closeups: %s\n", qPrintable(message));
    std::exit(1);
}

void save(const QImage &image, const QDir &folder, const QString &name)
{
    if (image.isNull())
        fail(QStringLiteral("rendering %1 failed").arg(name));
    if (!image.save(folder.filePath(name + ".png")))
        fail(QStringLiteral("cannot write %1").arg(folder.filePath(name + ".png")));
    FixtureAvatar::onCheckerboard(image).save(folder.filePath(name + "-on-board.png"));
}
} // namespace

int main(int argc, char **argv)
{
    const ToolApplication app(argc, argv);
    ToolCommandLine parser(QStringLiteral("Renders close-ups of the code-built fixture avatar to PNGs."));
    parser.addPositionalArgument(QStringLiteral("OUT_FOLDER"), QStringLiteral("Where the pictures go (made if missing)."));
    if (const std::optional<int> status = parser.read(1, 1))
        return *status;
    if (const std::optional<int> status = app.requireDisplay())
        return *status;
    const QString folder = parser.positionalArguments().constFirst();
    QDir out(folder);
    if (!out.mkpath(QStringLiteral(".")))
        fail(QStringLiteral("cannot make %1").arg(folder));

    QTemporaryDir work;
    FixtureAvatar::Options options;
    options.textureSize = 512;
    options.detail = 1.0f;
    if (!FixtureAvatar::writeAvatar(work.filePath("avatar.glb"), options))
        fail(QStringLiteral("cannot write the fixture avatar"));
    std::shared_ptr<Scene> scene;
    try {
        scene = GltfLoader().loadScene(work.filePath("avatar.glb"));
    } catch (const GltfLoadError &error) {
        fail(QStringLiteral("cannot load the fixture avatar: %1").arg(error.description()));
    }
    FixtureAvatar::addLights(*scene, true);
    auto node = SceneNode::make("closeup");
    auto camera = std::make_shared<Camera>();
    camera->fieldOfView = 35;
    camera->automaticallyAdjustsZRange = true;
    node->setCamera(camera);
    scene->rootNode()->addChild(node);

    OffscreenRenderer renderer;
    if (!renderer.isValid())
        fail(QStringLiteral("no OpenGL 3.3 context (is there a display?)"));
    const auto shoot = [&](glm::vec3 from, glm::vec3 at, const QString &name, QSize size,
                           AntialiasingMode antialiasing = AntialiasingMode::multisampling4X) {
        node->setPosition(from);
        node->lookAt(at);
        save(renderer.render(*scene, node, size, antialiasing), out, name);
    };
    shoot({0.15f, 1.75f, 0.45f}, {0, 1.68f, 0}, "closeup-face", {400, 400});
    shoot({-0.25f, 1.8f, -0.4f}, {0, 1.7f, 0}, "closeup-hair-back", {400, 400});
    shoot({0.6f, 1.2f, 2.2f}, {0, 0.95f, 0}, "closeup-body", {400, 600});
    const auto head = scene->rootNode()->childNamed("Wolf3D_Head");
    head->morpher()->setWeight("jawOpen", 1.0f);
    head->morpher()->setWeight("mouthSmileLeft", 1.0f);
    head->morpher()->setWeight("mouthSmileRight", 1.0f);
    head->morpher()->setWeight("eyeBlinkLeft", 1.0f);
    scene->rootNode()->childNamed("Wolf3D_Teeth")->morpher()->setWeight("jawOpen", 1.0f);
    shoot({0.15f, 1.75f, 0.45f}, {0, 1.68f, 0}, "closeup-face-morphed", {400, 400});
    // The hair as a cut-out: alpha-to-coverage edges at 4x, hard ones without.
    const auto hair = scene->rootNode()->childNamed("Wolf3D_Hair")->geometry()->firstMaterial();
    hair->alphaMode = Material::AlphaMode::mask;
    hair->alphaCutoff = 0.5f;
    shoot({-0.25f, 1.8f, -0.4f}, {0, 1.7f, 0}, "closeup-hair-mask-4x", {400, 400});
    shoot({-0.25f, 1.8f, -0.4f}, {0, 1.7f, 0}, "closeup-hair-mask-none", {400, 400}, AntialiasingMode::none);
    std::printf("Close-ups in %s\n", qPrintable(out.absolutePath()));
    return 0;
}
