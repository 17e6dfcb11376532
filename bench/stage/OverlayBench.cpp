// The desktop avatar as it runs: the real overlay window with a generated
// avatar under the test display, its cost idle, while a body animation plays
// and while hidden, the cost of one frame per render quality and the facial
// manager's fades. Run it through the test environment (a display with
// Mesa's software OpenGL):
//   scripts/test-env build/bench/stage/overlay_bench 2>/dev/null
#include "library/WebEngineSupport.h"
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
#include "stage/AnimationStateHelper.h"
#include "stage/AvatarOverlayWindowController.h"
#include "stage/AvatarSceneQuality.h"
#include "stage/FacialAnimationManager.h"
#include "stage/RenderQualityPresets.h"
#include "stage/RendererBudget.h"
#include "support/AppStateIsolation.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMultiHash>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <glib.h>
#include <sys/resource.h>

#include <algorithm>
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

// Resident memory in MB of a process ("self" or a pid), from /proc.
double residentMegabytes(const QString &process)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0.0;
}

// The processes this one started, and theirs (the web engine's helpers).
QList<int> descendantProcesses()
{
    QMultiHash<int, int> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' '); // state, ppid, ...
        if (fields.size() > 1)
            children.insert(fields[1].toInt(), pid);
    }
    QList<int> found;
    QList<int> parents{int(QCoreApplication::applicationPid())};
    while (!parents.isEmpty()) {
        const QList<int> next = children.values(parents.takeFirst());
        found += next;
        parents += next;
    }
    return found;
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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The process's CPU time, the main thread's, its busy wall time and the
// frames the view drew, over one stretch of the event loop.
struct Stretch
{
    double seconds = 0.0;
    double cpu = 0.0;
    double mainCpu = 0.0;
    double mainBusy = 0.0;
    int frames = 0;
    int swaps = 0;

    double cores() const { return cpu / seconds; }
    double fps() const { return frames / seconds; }
    double windowFps() const { return swaps / seconds; }
    double cpuMsPerFrame() const { return perFrameMs(cpu); }
    double mainBusyMsPerFrame() const { return perFrameMs(mainBusy); }
    double mainCpuMsPerFrame() const { return perFrameMs(mainCpu); }
    double perFrameMs(double secondsSpent) const { return secondsSpent * 1000.0 / std::max(1, frames); }
};

Stretch measure(SceneView &view, QQuickWindow &window, const std::function<bool()> &done, double maxSeconds)
{
    int swaps = 0;
    const QMetaObject::Connection counting = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                                                              [&swaps] { ++swaps; }, Qt::DirectConnection);
    MainThreadBusyMeter busy;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = processCpuSeconds();
    const double mainCpuStart = threadCpuSeconds();
    const int framesStart = view.renderedFrameCount();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || double(wall.elapsed()) >= maxSeconds * 1000.0)
            loop.quit();
    });
    check.start(10);
    loop.exec();
    Stretch s;
    s.seconds = double(wall.nsecsElapsed()) / 1e9;
    s.cpu = processCpuSeconds() - cpuStart;
    s.mainCpu = threadCpuSeconds() - mainCpuStart;
    s.mainBusy = busy.busySeconds();
    s.frames = view.renderedFrameCount() - framesStart;
    s.swaps = swaps;
    QObject::disconnect(counting);
    return s;
}

// The overlay on the desktop of a first start, landed and idling.
struct IdleOverlay
{
    Session session;
    std::unique_ptr<AvatarOverlayWindowController> overlay;
    SceneView *view = nullptr;
    double firstFrameMs = 0.0;

    // False, with the benchmark's error, when the avatar is never drawn.
    bool start(benchmark::State &state)
    {
        QElapsedTimer sinceStart;
        sinceStart.start();
        overlay = std::make_unique<AvatarOverlayWindowController>(session.library->avatarSource(), &session.engine);
        view = sceneViewOf(*overlay);
        if (!view || !runUntil([&] { return view->scene() && view->renderedFrameCount() > 0; }, 30)) {
            state.SkipWithError("the avatar was never drawn");
            return false;
        }
        firstFrameMs = double(sinceStart.nsecsElapsed()) / 1e6;
        runUntil([&] { return !overlay->coordinator()->anchorModel()->isPhysicsActive(); }, 30);
        runFor(2.0);
        return true;
    }
};

// The overlay at the default quality, idling (the idle loop, random idles
// and blinks as they come), in samples of two seconds. After each, while
// the view is paused, the offscreen renderer draws the pose on show at the
// view's size with the view's settings, as a baseline taken in the same run:
// "per_frame_vs_offscreen" is the overlay's CPU per drawn frame over the
// baseline's, median of the samples, which holds on a busy machine where
// the absolute figures swing.
void BM_OverlayIdle(benchmark::State &state)
{
    for (auto _ : state) {
        IdleOverlay idle;
        if (!idle.start(state))
            return;
        SceneView &view = *idle.view;
        OffscreenRenderer baseline;
        baseline.setReducedDetail(view.reducedDetail());
        const int samples = 5;
        std::vector<double> cores, fps, windowFps, cpuMs, baselineMs, ratio, mainBusy, mainCpu;
        for (int i = 0; i < samples; ++i) {
            const Stretch s = measure(view, *idle.overlay->window(), [] { return false; }, 2.0);
            cores.push_back(s.cores());
            fps.push_back(s.fps());
            windowFps.push_back(s.windowFps());
            cpuMs.push_back(s.cpuMsPerFrame());
            mainBusy.push_back(s.mainBusyMsPerFrame());
            mainCpu.push_back(s.mainCpuMsPerFrame());

            view.setPlaying(false); // the picture stands still: nothing more is drawn
            runUntil([&] { return view.isFrameCurrent(); }, 5);
            const int frames = 20;
            const double start = processCpuSeconds();
            for (int f = 0; f < frames; ++f)
                benchmark::DoNotOptimize(
                    baseline.render(*view.scene(), view.pointOfView(), view.size().toSize(), view.antialiasing()));
            baselineMs.push_back((processCpuSeconds() - start) * 1000.0 / frames);
            ratio.push_back(cpuMs.back() / baselineMs.back());
            view.setPlaying(true);
        }
        state.counters["first_frame_ms"] = idle.firstFrameMs;
        state.counters["cpu_cores"] = median(cores);
        state.counters["fps"] = median(fps);
        state.counters["window_fps"] = median(windowFps);
        state.counters["cpu_ms_per_frame"] = median(cpuMs);
        state.counters["offscreen_cpu_ms_per_frame"] = median(baselineMs);
        state.counters["per_frame_vs_offscreen"] = median(ratio);
        state.counters["main_busy_ms_per_frame"] = median(mainBusy);
        state.counters["main_cpu_ms_per_frame"] = median(mainCpu);
        state.counters["samples"] = samples;
        double helpers = 0.0;
        const QList<int> helperPids = descendantProcesses();
        for (int pid : helperPids)
            helpers += residentMegabytes(QString::number(pid));
        state.counters["resident_mb"] = residentMegabytes(QStringLiteral("self"));
        state.counters["helpers_resident_mb"] = helpers;
        state.counters["helper_processes"] = double(helperPids.size());
    }
}
BENCHMARK(BM_OverlayIdle)->Iterations(1)->Unit(benchmark::kSecond);

// A body animation chosen by tag (a greeting wave): the view's rate is
// raised to 120 frames per second while it plays. What is drawn then, at
// what cost, from the start to the rate's return.
void BM_OverlayBodyAnimation(benchmark::State &state)
{
    for (auto _ : state) {
        IdleOverlay idle;
        if (!idle.start(state))
            return;
        SceneView &view = *idle.view;
        const int idleRate = view.preferredFramesPerSecond();
        idle.overlay->animationStateHelper()->playAnimation(QStringLiteral("greeting"));
        const int boosted = view.preferredFramesPerSecond();
        const Stretch s = measure(view, *idle.overlay->window(),
                                  [&] { return view.preferredFramesPerSecond() == idleRate; }, 10.0);
        state.counters["asked_fps"] = boosted;
        state.counters["seconds"] = s.seconds;
        state.counters["cpu_cores"] = s.cores();
        state.counters["fps"] = s.fps();
        state.counters["window_fps"] = s.windowFps();
        state.counters["cpu_ms_per_frame"] = s.cpuMsPerFrame();
        state.counters["main_busy_ms_per_frame"] = s.mainBusyMsPerFrame();
    }
}
BENCHMARK(BM_OverlayBodyAnimation)->Iterations(1)->Unit(benchmark::kSecond);

// The overlay window hidden (another workspace, the session locked): what
// the avatar costs while nobody sees it.
void BM_OverlayHidden(benchmark::State &state)
{
    for (auto _ : state) {
        IdleOverlay idle;
        if (!idle.start(state))
            return;
        idle.overlay->window()->hide();
        runFor(0.5);
        const Stretch s = measure(*idle.view, *idle.overlay->window(), [] { return false; }, 5.0);
        state.counters["cpu_cores"] = s.cores();
        state.counters["frames_drawn"] = s.frames;
    }
}
BENCHMARK(BM_OverlayHidden)->Iterations(1)->Unit(benchmark::kSecond);

// One frame of the avatar at the overlay window's size on the same pose (at
// rest), per render quality, as CPU time of the whole process (the software
// renderer draws on several threads), with what the stage spares the
// machine's renderer. The levels take turns in short rounds and the ratios
// (against balanced, the default) are the medians of the rounds', so that a
// busy machine shifts all three alike; the settings window quotes them
// (RendererBudget::economyCost, maximumCost).
void BM_QualityFrameCost(benchmark::State &state)
{
    struct Variant
    {
        const char *name;
        RenderQualityMode mode;
        std::shared_ptr<Scene> scene;
        std::shared_ptr<SceneNode> camera;
        AntialiasingMode samples = AntialiasingMode::none;
        std::vector<double> perFrame;
    };
    Variant variants[] = {{"economy", RenderQualityMode::economy, {}, {}, {}, {}},
                          {"balanced", RenderQualityMode::balanced, {}, {}, {}, {}},
                          {"maximum", RenderQualityMode::maximum, {}, {}, {}, {}}};
    const QString model = QDir(ResourceBundle::avatarsPath()).filePath(QStringLiteral("feminine.glb"));
    const QSize size(338, 469); // the overlay window at the default height
    const RendererBudget budget = RendererBudget::forThisMachine();
    OffscreenRenderer renderer;
    for (Variant &variant : variants) {
        variant.scene = GltfLoader().loadScene(model);
        const RenderQualitySettings preset = RenderQualityPresets::qualityPreset(variant.mode);
        AvatarSceneQuality::optimizeScene(*variant.scene, preset);
        AvatarSceneQuality::setupLighting(*variant.scene, preset);
        SceneView view;
        budget.apply(*variant.scene, view, preset);
        renderer.setReducedDetail(view.reducedDetail());
        variant.samples = samplesOf(budget.antialiasing(preset));
        variant.camera = SceneNode::make(QStringLiteral("rpm_camera"));
        variant.camera->setCamera(std::make_shared<Camera>());
        variant.scene->rootNode()->addChild(variant.camera);
        Camera::frameOrthographically(*variant.camera,
                                      variant.scene->rootNode()->descendantsBoundingBox().value_or(BoundingBox{}));
        renderer.render(*variant.scene, variant.camera, size, variant.samples); // warm: uploads and shaders
    }
    const int rounds = 7;
    const int frames = 8;
    std::vector<double> economyRatio, maximumRatio;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (Variant &variant : variants) {
                const double start = processCpuSeconds();
                for (int i = 0; i < frames; ++i)
                    benchmark::DoNotOptimize(renderer.render(*variant.scene, variant.camera, size, variant.samples));
                variant.perFrame.push_back((processCpuSeconds() - start) * 1000.0 / frames);
            }
            economyRatio.push_back(variants[0].perFrame.back() / variants[1].perFrame.back());
            maximumRatio.push_back(variants[2].perFrame.back() / variants[1].perFrame.back());
        }
    }
    for (const Variant &variant : variants)
        state.counters[std::string(variant.name) + "_cpu_ms"] = median(variant.perFrame);
    state.counters["economy_vs_balanced"] = median(economyRatio);
    state.counters["maximum_vs_balanced"] = median(maximumRatio);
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
    WebEngineSupport::initialize(); // as the application: the creator's browser profile is made
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("MurrowvaneBench"));
    QCoreApplication::setApplicationName(QStringLiteral("overlay_bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
