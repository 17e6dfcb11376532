// Run under Xvfb for the rendering figures: scripts/test-env build/bench/scene/scene_bench
#include "FixtureAvatar.h"

#include "scene/AnimationPlayer.h"
#include "scene/Camera.h"
#include "scene/GltfLoader.h"
#include "scene/Light.h"
#include "scene/Morpher.h"
#include "scene/OffscreenRenderer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"
#include "scene/Skin.h"
#include "scene/Geometry.h"
#include "scene/private/FrameBuilder.h"

#include "platform/MediaClock.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <tiny_gltf.h>

#include <glm/gtc/constants.hpp>

#include <limits>

namespace {
// Set by main to a temporary folder that lives until main returns; the two path helpers
// dereference it, so they need main to have run first.
QTemporaryDir *folder = nullptr;

QString avatarPath()
{
    return folder->filePath("avatar.glb");
}

QString animationsPath()
{
    return folder->filePath("animations.glb");
}



// The avatar with the idle looping underneath and the wave blending in over
// it, as the stage runs them.
struct AnimatedAvatar
{
    // The loaded avatar, with lights and a camera added to it.
    std::shared_ptr<Scene> scene;
    std::shared_ptr<SceneNode> camera;
    // The morphers of the head, teeth and both eyes, each given the same weights every frame.
    std::vector<std::shared_ptr<Morpher>> morphers;
    QStringList shapes;

    AnimatedAvatar()
    {
        scene = GltfLoader().loadScene(avatarPath());
        FixtureAvatar::addLights(*scene, true);
        camera = FixtureAvatar::addCamera(*scene);
        const auto clips = GltfLoader().loadAnimations(animationsPath());
        const auto armature = scene->rootNode()->childNamed("Armature");
        // Takes the first loaded clip as the idle and the second as the wave, so the animations
        // file needs at least two clips.
        auto idle = AnimationPlayer::make(clips[0]);
        idle->setRepeatCount(std::numeric_limits<double>::max());
        auto wave = AnimationPlayer::make(clips[1]);
        wave->setRepeatCount(std::numeric_limits<double>::infinity());
        wave->setBlendInDuration(1e6); // still blending in (0 < weight < 1) for the whole run
        armature->addAnimationPlayer(idle, "idle");
        armature->addAnimationPlayer(wave, "wave");
        idle->play();
        wave->play();
        // Each named node must exist and have a morpher, since both are dereferenced without a
        // check.
        for (const char *name : {"Wolf3D_Head", "Wolf3D_Teeth", "EyeLeft", "EyeRight"})
            morphers.push_back(armature->childNamed(name)->morpher());
        shapes = FixtureAvatar::arkitBlendShapes().mid(14, 10); // jaw and mouth shapes
    }

    // What one frame costs on the CPU: animation, 10 changing blend shapes,
    // morphing, joint matrices and the frame copy for the renderer.
    std::shared_ptr<RenderFrame> frame(double now, int step)
    {
        scene->advanceAnimations(now);
        for (int i = 0; i < shapes.size(); ++i) {
            // Each weight stays within 0 to 1 and is offset from the others by one radian per
            // shape; at step 0 the first shape gets 0.5, and each step moves the phase on by 0.1
            // radian.
            const float w = 0.5f + 0.5f * std::sin(float(step) * 0.1f + float(i));
            for (const auto &morpher : morphers)
                morpher->setWeight(shapes[i], w);
        }
        // Builds the renderer's frame with a transparent background after the animations and
        // weights are applied.
        return FrameBuilder::build(*scene, camera, Qt::transparent);
    }
};

void BM_TinyGltfParse(benchmark::State &state)
{
    for (auto _ : state) {
        tinygltf::TinyGLTF parser;
        tinygltf::Model model;
        std::string error;
        std::string warning;
        // Parses the file only, without building a scene, which sets a baseline for BM_LoadScene.
        const bool ok = parser.LoadBinaryFromFile(&model, &error, &warning, avatarPath().toStdString());
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_TinyGltfParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadScene(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GltfLoader().loadScene(avatarPath()));
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_FrameCpu(benchmark::State &state)
{
    ManualMediaClock clock;
    AnimatedAvatar avatar;
    int step = 0;
    for (auto _ : state) {
        // Media time moves on by 1/120 s per iteration, however long the iteration really took, so
        // every run sees the same sequence of poses.
        clock.advance(1.0 / 120.0);
        benchmark::DoNotOptimize(avatar.frame(clock.now(), ++step));
    }
}
BENCHMARK(BM_FrameCpu)->Unit(benchmark::kMicrosecond);

// Offscreen, including reading the pixels back (a window does not).
// Arguments: samples, key-light shadow on or off.
void BM_RenderOffscreen(benchmark::State &state)
{
    ManualMediaClock clock;
    AnimatedAvatar avatar;
    OffscreenRenderer renderer;
    // The first argument is cast straight to the mode; the registered runs pass 0 and 4.
    const auto mode = AntialiasingMode(state.range(0));
    avatar.scene->rootNode()->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &) {
        if (node->light()) {
            // A light keeps its shadow only when it already cast one and the second argument is
            // nonzero.
            node->light()->castsShadow = node->light()->castsShadow && state.range(1) != 0;
            node->light()->shadowSampleCount = 16; // the "maximum" preset
        }
    });
    int step = 0;
    for (auto _ : state) {
        clock.advance(1.0 / 120.0);
        avatar.frame(clock.now(), ++step);
        // Each iteration also advances and rebuilds a frame, so the measured time includes the CPU
        // work of BM_FrameCpu.
        benchmark::DoNotOptimize(renderer.render(*avatar.scene, avatar.camera, QSize(300, 600), mode));
    }
}
// No multisampling with shadows, 4x with shadows, and 4x without shadows.
BENCHMARK(BM_RenderOffscreen)
    ->Args({0, 1})
    ->Args({4, 1})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

// Frames a SceneView in a 300 x 600 window draws per second at 4x, asked
// for more than it can draw.
void BM_SceneViewFramesPerSecond(benchmark::State &state)
{
    AnimatedAvatar avatar;
    QQuickWindow window;
    window.resize(300, 600);
    window.setColor(Qt::transparent);
    auto *view = new SceneView(window.contentItem());
    view->setSize(QSizeF(300, 600));
    // A rate of 240 asks for more frames than the view can draw, so the count shows its real
    // ceiling.
    view->setPreferredFramesPerSecond(240);
    view->setAntialiasingMode(SceneView::Multisampling4X);
    view->setScene(avatar.scene);
    view->setPointOfView(avatar.camera);
    window.show();
    double fps = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        const int start = view->renderedFrameCount();
        timer.start();
        while (timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The rate is frames drawn over the time that has passed: 180 frames in 3000 ms gives 60.
        fps = (view->renderedFrameCount() - start) / (double(timer.elapsed()) / 1000.0);
    }
    state.counters["fps"] = fps;
}
BENCHMARK(BM_SceneViewFramesPerSecond)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char **argv)
{
    // Graphics are set up before the application object is created.
    SceneView::configureGraphics();
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    // The pointer stays valid while the benchmarks run, because they all run before temporary goes
    // out of scope.
    folder = &temporary;
    FixtureAvatar::Options options;
    options.textureSize = 1024;
    options.detail = 1.0f;
    // Exits with 1 when either fixture file cannot be written, since every benchmark loads them.
    if (!FixtureAvatar::writeAvatar(avatarPath(), options) || !FixtureAvatar::writeAnimations(animationsPath()))
        return 1;
    // What the figures are about.
    std::size_t vertices = 0;
    std::size_t triangles = 0;
    int meshes = 0;
    const auto scene = GltfLoader().loadScene(avatarPath());
    scene->rootNode()->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &) {
        if (!node->geometry())
            return;
        ++meshes;
        for (const auto &element : node->geometry()->elements()) {
            vertices += element->vertexCount();
            // Every three indices make one triangle: 300 indices count as 100.
            triangles += element->indices.size() / 3;
        }
    });
    const auto head = scene->rootNode()->childNamed("Wolf3D_Head");
    // The head node must have a skin and a morpher, since both are dereferenced for the summary
    // line.
    std::printf("avatar: %.1f MB, %d skinned meshes, %zu vertices, %zu triangles, %zu joints, %d head blend shapes, "
                "1024-pixel textures\n",
                double(QFileInfo(avatarPath()).size()) / 1e6, meshes, vertices, triangles, head->skin()->jointCount(),
                head->morpher()->targetCount());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
