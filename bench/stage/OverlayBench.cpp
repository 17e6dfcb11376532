// The desktop avatar as it runs: the real overlay window with a generated
// avatar under the test display, its idle cost, the cost of one frame per
// render quality and the facial manager's fades. Run it through the test
// environment (a display with Mesa's software OpenGL):
//   scripts/test-env build/bench/stage/overlay_bench 2>/dev/null
#include "library/WebViewManager.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "platform/MemorySecretStore.h"
#include "resources/ResourceBundle.h"
#include "scene/Camera.h"
#include "scene/GltfLoader.h"
#include "scene/OffscreenRenderer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"
#include "stage/AvatarOverlayWindowController.h"
#include "stage/AvatarSceneQuality.h"
#include "stage/FacialAnimationManager.h"
#include "stage/RenderQualityPresets.h"
#if __has_include("stage/RendererBudget.h")
#include "stage/RendererBudget.h"
#endif
#include "support/AppStateIsolation.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <glib.h>
#include <sys/resource.h>

#include <ctime>

namespace {
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Wall time the main thread spends outside the event loop's wait: its own
// work plus any time it is held up (for instance waiting for a renderer).
// The wait is glib's poll on the main context (Qt's event loop on Linux).
class MainThreadBusyMeter
{
public:
    MainThreadBusyMeter()
    {
        context = g_main_context_default();
        original = g_main_context_get_poll_func(context);
        waited = 0;
        g_main_context_set_poll_func(context, &MainThreadBusyMeter::poll);
        m_clock.start();
    }
    ~MainThreadBusyMeter() { g_main_context_set_poll_func(context, original); }
    double busySeconds() const { return double(m_clock.nsecsElapsed() - waited) / 1e9; }

private:
    static gint poll(GPollFD *fds, guint count, gint timeout)
    {
        QElapsedTimer wait;
        wait.start();
        const gint result = original(fds, count, timeout);
        waited += wait.nsecsElapsed();
        return result;
    }

    static inline GMainContext *context = nullptr;
    static inline GPollFunc original = nullptr;
    static inline qint64 waited = 0;
    QElapsedTimer m_clock;
};

// Runs the event loop as the application does (waiting when idle).
void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec();
}

bool runUntil(const std::function<bool()> &done, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (double(timer.elapsed()) > seconds * 1000.0)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

AntialiasingMode samplesOf(SceneView::Antialiasing antialiasing)
{
    switch (antialiasing) {
    case SceneView::Multisampling2X:
        return AntialiasingMode::multisampling2X;
    case SceneView::Multisampling4X:
        return AntialiasingMode::multisampling4X;
    case SceneView::None:
        break;
    }
    return AntialiasingMode::none;
}

// A clean application with the generated avatar active, like a first start.
struct Session
{
    MemorySecretStore secrets;
    std::unique_ptr<WebViewManager> library;
    QQmlEngine engine;

    Session()
    {
        isolateAppState(QStringLiteral("http://127.0.0.1:9"), &secrets);
        library = std::make_unique<WebViewManager>(ReadyPlayerMeAPI::fromEnvironment(), AvatarService::fromEnvironment());
        engine.addImportPath(QStringLiteral("qrc:/"));
        StoredAvatar avatar;
        avatar.id = QUuid::createUuid();
        avatar.avatarId = QStringLiteral("feminine");
        avatar.createdAt = StoredAvatar::now();
        avatar.modelFileName = QStringLiteral("feminine-1700000000.glb");
        avatar.gender = AvatarGender::female;
        QFile::remove(QDir(library->userStorageURL()).filePath(avatar.modelFileName));
        QFile::copy(QDir(ResourceBundle::avatarsPath()).filePath(QStringLiteral("feminine.glb")),
                    QDir(library->userStorageURL()).filePath(avatar.modelFileName));
        library->setAvatars({avatar});
        library->setActiveAvatar(avatar.id);
    }
    ~Session()
    {
        library.reset();
        restoreAppState();
    }
};

SceneView *sceneViewOf(const AvatarOverlayWindowController &overlay)
{
    QQuickItem *root = overlay.hostingController();
    return root ? root->findChild<SceneView *>() : nullptr;
}

// The overlay at the default quality, idling: from its construction to the
// first drawn avatar frame, then ten seconds of idle (the idle loop, random
// idles and blinks as they come) after the fall and the fade-in.
void BM_OverlayIdle(benchmark::State &state)
{
    for (auto _ : state) {
        Session session;
        QElapsedTimer sinceStart;
        sinceStart.start();
        AvatarOverlayWindowController overlay(session.library->avatarSource(), &session.engine);
        SceneView *view = sceneViewOf(overlay);
        if (!view || !runUntil([&] { return view->scene() && view->renderedFrameCount() > 0; }, 30)) {
            state.SkipWithError("the avatar was never drawn");
            return;
        }
        const double firstFrame = double(sinceStart.nsecsElapsed()) / 1e6;
        runUntil([&] { return !overlay.coordinator()->anchorModel()->isPhysicsActive(); }, 30);
        runFor(2.0);

        int swaps = 0;
        QObject::connect(overlay.window(), &QQuickWindow::frameSwapped, overlay.window(), [&swaps] { ++swaps; },
                         Qt::DirectConnection);
        MainThreadBusyMeter busy;
        const double wallSeconds = 10.0;
        const double cpuStart = processCpuSeconds();
        const double mainCpuStart = threadCpuSeconds();
        const int framesStart = view->renderedFrameCount();
        runFor(wallSeconds);
        const double cpu = processCpuSeconds() - cpuStart;
        const double mainCpu = threadCpuSeconds() - mainCpuStart;
        const int frames = std::max(1, view->renderedFrameCount() - framesStart);

        state.counters["first_frame_ms"] = firstFrame;
        state.counters["cpu_cores"] = cpu / wallSeconds;
        state.counters["fps"] = frames / wallSeconds;
        state.counters["window_fps"] = swaps / wallSeconds;
        state.counters["main_busy_ms_per_frame"] = busy.busySeconds() * 1000.0 / frames;
        state.counters["main_cpu_ms_per_frame"] = mainCpu * 1000.0 / frames;
        state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / frames;
    }
}
BENCHMARK(BM_OverlayIdle)->Iterations(1)->Unit(benchmark::kSecond);


// One frame of the avatar at the overlay window's size on the same pose (at
// rest), per render quality, as CPU time of the whole process (the software
// renderer draws on several threads), with what the stage spares the machine's
// renderer: the default quality ("balanced") as a first start has it, the
// others as the user chose them; "balanced_chosen" is balanced chosen by the
// user. The ratios compare with the default.
void BM_QualityFrameCost(benchmark::State &state)
{
    struct Variant
    {
        const char *name;
        RenderQualityMode mode;
        bool chosen;
    };
    const Variant variants[] = {{"economy", RenderQualityMode::economy, true},
                                {"balanced", RenderQualityMode::balanced, false},
                                {"balanced_chosen", RenderQualityMode::balanced, true},
                                {"maximum", RenderQualityMode::maximum, true}};
    const QString model = QDir(ResourceBundle::avatarsPath()).filePath(QStringLiteral("feminine.glb"));
    const QSize size(338, 469); // the overlay window at the default height
    OffscreenRenderer renderer;
    std::map<QString, double> perFrame;
    for (auto _ : state) {
        for (const Variant &variant : variants) {
            const std::shared_ptr<Scene> scene = GltfLoader().loadScene(model);
            const RenderQualitySettings preset = RenderQualityPresets::qualityPreset(variant.mode);
            AvatarSceneQuality::optimizeScene(*scene, preset);
            AvatarSceneQuality::setupLighting(*scene, preset);
            SceneView::Antialiasing antialiasing = RenderQualityPresets::antialiasing(preset.antialiasingMode);
#if __has_include("stage/RendererBudget.h")
            const RendererBudget budget(SceneView::isSoftwareRenderer(SceneView::openGLRenderer()), variant.chosen);
            SceneView view;
            budget.apply(*scene, view);
            antialiasing = budget.antialiasing(preset);
            renderer.setReducedDetail(view.reducedDetail());
#endif
            auto camera = SceneNode::make(QStringLiteral("rpm_camera"));
            camera->setCamera(std::make_shared<Camera>());
            scene->rootNode()->addChild(camera);
            Camera::frameOrthographically(*camera, scene->rootNode()->descendantsBoundingBox().value_or(BoundingBox{}));
            const AntialiasingMode samples = samplesOf(antialiasing);
            renderer.render(*scene, camera, size, samples); // warm: uploads and shaders
            const int frames = 40;
            const double start = processCpuSeconds();
            for (int i = 0; i < frames; ++i)
                benchmark::DoNotOptimize(renderer.render(*scene, camera, size, samples));
            perFrame[QString::fromLatin1(variant.name)] = (processCpuSeconds() - start) * 1000.0 / frames;
        }
    }
    for (const Variant &variant : variants) {
        const QString name = QString::fromLatin1(variant.name);
        state.counters[(name + QStringLiteral("_cpu_ms")).toStdString()] = perFrame[name];
        if (name != QLatin1String("balanced"))
            state.counters[(name + QStringLiteral("_vs_balanced")).toStdString()] = perFrame[name] / perFrame["balanced"];
    }
}
BENCHMARK(BM_QualityFrameCost)->Iterations(1)->Unit(benchmark::kSecond);

// One 60 Hz tick of the facial manager while ten shape fades run, on the
// generated avatar's morphers.
void BM_FacialTickTenFades(benchmark::State &state)
{
    ManualMediaClock clock;
    ManualMediaTimers timers(clock);
    const QString model = QDir(ResourceBundle::avatarsPath()).filePath(QStringLiteral("feminine.glb"));
    const std::shared_ptr<Scene> scene = GltfLoader().loadScene(model);
    FacialAnimationManager face(scene->rootNode());
    face.setup();
    const QStringList shapes = {"jawOpen",       "mouthSmileLeft",  "mouthSmileRight", "browInnerUp",
                                "eyeSquintLeft", "eyeSquintRight",  "cheekPuff",       "mouthPucker",
                                "browDownLeft",  "browDownRight"};
    bool up = true;
    const auto restart = [&] {
        up = !up;
        for (const QString &shape : shapes)
            face.animateBlendShape(shape, up ? 1.0f : 0.0f);
    };
    restart();
    for (auto _ : state) {
        if (face.activeFadeCount() < shapes.size()) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        timers.advance(1.0 / 60.0);
    }
}
BENCHMARK(BM_FacialTickTenFades)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    // Settings, data and caches in a folder of their own.
    QTemporaryDir home;
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = home.filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        qputenv(variable, folder.toLocal8Bit());
    }
    SceneView::configureGraphics();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("MurrowvaneBench"));
    QCoreApplication::setApplicationName(QStringLiteral("overlay_bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
