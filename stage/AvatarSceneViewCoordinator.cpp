/*
 * Loads a glTF model into a new scene, or a red placeholder sphere if loading fails. It tunes
 * materials and lights for the current quality, frames one camera node that moves from scene to
 * scene, and for an avatar starts the default idle animation and the facial animation manager.
 * loadModel is the entry point: it remembers the URL and avatar id to skip repeated loads and,
 * when a model is already shown, defers setupScene until the fade-out ends. A RenderQualityChanged
 * bus event re-applies quality to the shown scene. Deferred callbacks check QPointers to m_context
 * and the view, so they do nothing once either is gone.
 */
#include "AvatarSceneViewCoordinator.h"

#include "AnimationManager.h"
#include "AvatarFraming.h"
#include "AvatarSCNView.h"
#include "AvatarSceneQuality.h"
#include "DesktopGeometry.h"
#include "FacialAnimationManager.h"
#include "RenderQualityPresets.h"

#include "platform/Log.h"
#include "platform/MediaTimer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/GltfLoader.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQuickWindow>

#include <glm/gtc/quaternion.hpp>

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString vectorText(const glm::vec3 &v)
{
    return QStringLiteral("(%1, %2, %3)").arg(v.x).arg(v.y).arg(v.z);
}

QString matrixText(const glm::mat4 &m)
{
    QStringList rows;
    for (int row = 0; row < 4; ++row)
        rows << QStringLiteral("[%1, %2, %3, %4]").arg(m[0][row]).arg(m[1][row]).arg(m[2][row]).arg(m[3][row]);
    return rows.join(QLatin1Char(' '));
}
} // namespace

AvatarSceneView::Coordinator::Coordinator(AvatarOverlayCoordinator *coordinator)
    : m_coordinator(coordinator)
    , m_currentQualitySettings(RenderQualityPresets::qualityPreset(RenderQualityMode::balanced))
    , m_rendererBudget(RendererBudget::forThisMachine())
    , m_loadTimeoutSeconds(GltfLoader::defaultTimeoutSeconds)
    , m_context(std::make_unique<QObject>())
{
    Log::write(QStringLiteral("🎨 Initialized with default quality: balanced"));
    // Quality events are observed from construction on, but they take effect only once a scene is
    // shown.
    setupQualityObserver();
}

AvatarSceneView::Coordinator::~Coordinator()
{
    removeObservers();
}

void AvatarSceneView::Coordinator::loadModel(const QUrl &modelURL, const std::optional<StoredAvatar> &avatar,
                                             AvatarSCNView *view, const std::optional<RenderQualitySettings> &settings)
{
    // toLocalFile gives an empty string for a non-file URL, which the log then reports as a
    // missing file.
    const QString path = modelURL.toLocalFile();
    Log::write(QStringLiteral("🔄 loadModel called"));
    Log::write(QStringLiteral("   URL: ") + modelURL.toString());
    Log::write(QStringLiteral("   Avatar gender: ") + (avatar ? avatar->gender.rawValue() : QStringLiteral("unknown")));
    Log::write(QStringLiteral("   File exists: ") + boolText(!path.isEmpty() && QFileInfo::exists(path)));

    const std::optional<QUuid> avatarId = avatar ? std::optional<QUuid>(avatar->id) : std::nullopt;
    const std::shared_ptr<Scene> &shown = view->scene();
    // A scene whose root has no children counts as empty; the placeholder, with its one sphere,
    // counts as content.
    const bool hasContent = shown && !shown->rootNode()->children().empty();
    // The load is skipped only if all three hold: the same URL, the same avatar id (two absent ids
    // count as the same), and something already shown. Example: the same avatar with a new file
    // URL reloads.
    if (m_currentModelURL == modelURL && m_currentAvatarId == avatarId && hasContent) {
        Log::write(QStringLiteral("   ✓ Model already loaded, skipping"));
        return;
    }
    if (hasContent) {
        // Another model is on screen: fade it out, then build the new one.
        QPointer<QObject> alive = m_context.get();
        QPointer<AvatarSCNView> target = view;
        // The lambda copies the URL, avatar and settings, so it builds what this call asked for
        // even if later calls change the members.
        view->fadeViewAlpha(0.0, fadeSeconds, [this, alive, target, modelURL, avatar, settings] {
            if (alive && target)
                setupScene(modelURL, avatar, target, settings);
        });
    } else {
        setupScene(modelURL, avatar, view, settings);
    }
    // Remembered at once, before any deferred load runs. A repeat call during the fade-out
    // therefore matches and is skipped while the old content is still shown.
    rememberLoadedModel(modelURL, avatar);
}

void AvatarSceneView::Coordinator::rememberLoadedModel(const QUrl &modelURL, const std::optional<StoredAvatar> &avatar)
{
    m_currentModelURL = modelURL;
    m_currentAvatarId = avatar ? std::optional<QUuid>(avatar->id) : std::nullopt;
}

std::shared_ptr<Scene> AvatarSceneView::Coordinator::loadGLB(const QUrl &modelURL) const
{
    // Non-file URLs are handed to the loader in string form.
    const QString path = modelURL.isLocalFile() ? modelURL.toLocalFile() : modelURL.toString();
    Log::write(QStringLiteral("   🔍 Trying to load GLB file..."));
    Log::write(QStringLiteral("   📦 File: ") + QFileInfo(path).fileName());
    Log::write(QStringLiteral("   🔄 Loading with the glTF loader (waits at most %1 s)...").arg(m_loadTimeoutSeconds));
    std::shared_ptr<Scene> scene;
    try {
        // Only GltfLoadError is caught here; any other exception propagates to the caller.
        scene = GltfLoader(m_loadTimeoutSeconds).loadScene(path);
    } catch (const GltfLoadError &error) {
        Log::write(QStringLiteral("   ❌ glTF loader error: ") + error.description());
    }
    // A null scene returned without an exception also counts as a failure.
    if (scene) {
        Log::write(QStringLiteral("   ✅ glTF scene loaded: %1 root children").arg(scene->rootNode()->children().size()));
        return scene;
    }
    Log::write(QStringLiteral("   ⚠️ All loading methods failed"));
    return nullptr;
}

std::shared_ptr<Scene> AvatarSceneView::Coordinator::createPlaceholderScene()
{
    Log::write(QStringLiteral("   ⚠️ Creating placeholder scene (model failed to load)"));
    auto scene = Scene::make();
    auto sphere = SceneNode::make();
    sphere->setGeometry(Geometry::makeSphere(0.15f));
    sphere->geometry()->firstMaterial()->setDiffuseColor(QColor(255, 59, 48)); // the system red
    scene->rootNode()->addChild(sphere);
    return scene;
}

void AvatarSceneView::Coordinator::setupScene(const QUrl &modelURL, const std::optional<StoredAvatar> &avatar,
                                              AvatarSCNView *view, const std::optional<RenderQualitySettings> &settings)
{
    Log::write(QStringLiteral("   Loading scene from file..."));
    std::shared_ptr<Scene> scene = loadGLB(modelURL);
    if (!scene)
        scene = createPlaceholderScene();
    Log::write(QStringLiteral("   Scene loaded. Child nodes: %1").arg(scene->rootNode()->children().size()));

    if (settings) {
        // Given settings replace the stored ones; without them, the settings from the previous
        // load or quality event stay in force.
        m_currentQualitySettings = settings;
        Log::write(QStringLiteral("   Using quality settings: ") + settings->lightingModel + QStringLiteral(", shadows: ")
                   + boolText(settings->shadowsEnabled));
    } else {
        Log::write(QStringLiteral("   Using current quality settings (default: balanced)"));
    }
    // Materials come first, then the framing constraints, then lights (none are added if the scene
    // already has one), then the renderer budget. The bounding box is measured after all of these.
    AvatarSceneQuality::optimizeScene(*scene, m_currentQualitySettings);
    AvatarFraming::setupAvatarConstraints(*scene);
    AvatarSceneQuality::setupLighting(*scene, m_currentQualitySettings);
    m_rendererBudget.apply(*scene, *view, *m_currentQualitySettings);
    const BoundingBox box = AvatarFraming::visibleBoundingBox(*scene->rootNode());
    // measureAgain is false because the box was just measured on this scene.
    setupCamera(*scene, view, box, false);

    // Without an avatar, the model gets no idle animation, no face manager and no idle
    // announcement.
    if (avatar) {
        applyDefaultAnimation(scene, avatar->gender);
        createFacialAnimationManager(scene, view);
        // The delayed post uses the application object as its context, so it fires even if this
        // coordinator is gone by then.
        MediaTimer::singleShot(idleAnnouncementDelaySeconds, QCoreApplication::instance(),
                               [] { EventBus::shared().post(BusEvents::StartRandomIdleAnimations); });
    }
    // The idle and the face are in place before the scene is shown.
    view->setScene(scene);
    Log::write(QStringLiteral("   ✓ Model setup complete"));
}

void AvatarSceneView::Coordinator::applyDefaultAnimation(const std::shared_ptr<Scene> &scene, AvatarGender gender)
{
    Log::write(QStringLiteral("🎬 Applying animation to avatar..."));
    // The animation is applied only if a node named Armature is found from the root; loadAnimation
    // itself receives the whole scene.
    const std::shared_ptr<SceneNode> armature = scene->rootNode()->childNamed(QStringLiteral("Armature"));
    if (!armature) {
        Log::write(QStringLiteral("   ⚠️ Could not find avatar Armature node for animation"));
        return;
    }
    Log::write(QStringLiteral("   ✓ Found avatar root: ") + armature->name());
    m_animationManager.loadAnimation(scene, AnimationCategory::idle, gender, 0, AnimationManager::defaultIdleName);
    Log::write(QStringLiteral("   ✅ Animation setup complete"));
}

void AvatarSceneView::Coordinator::createFacialAnimationManager(const std::shared_ptr<Scene> &scene, AvatarSCNView *view)
{
    // The overlay coordinator keeps the manager; without one the view does.
    auto manager = std::make_unique<FacialAnimationManager>(scene->rootNode());
    manager->setup();
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards.
    FacialAnimationManager *face = manager.get();
    if (m_coordinator)
        m_coordinator->setFacialAnimationManager(std::move(manager));
    else
        manager.release()->setParent(view);
    // Receivers get the manager in either case.
    EventBus::shared().post(BusEvents::FacialAnimationManagerReady, face);
}

void AvatarSceneView::Coordinator::removeObservers()
{
    // std::as_const keeps the Qt container from detaching during the loop.
    for (const QMetaObject::Connection &connection : std::as_const(m_windowObservers))
        QObject::disconnect(connection);
    m_windowObservers.clear();
}

void AvatarSceneView::Coordinator::setupQualityObserver()
{
    // The connection is stored so removeObservers can drop it; the destructor also calls
    // removeObservers.
    m_windowObservers << EventBus::shared().observe(BusEvents::RenderQualityChanged, m_context.get(),
                                                    [this](const BusEvent &event) { handleQualityChange(event); });
}

void AvatarSceneView::Coordinator::handleQualityChange(const BusEvent &event)
{
    const QVariant value = event.userInfo.value(QStringLiteral("quality"));
    // Events that carry no RenderQualityMode under "quality" are ignored.
    if (value.metaType() != QMetaType::fromType<RenderQualityMode>())
        return;
    const auto mode = value.value<RenderQualityMode>();
    // With no scene shown yet, the change is dropped rather than stored; the next load uses the
    // settings passed to loadModel or the ones stored last.
    if (!m_sceneView || !m_sceneView->scene())
        return;
    Log::write(QStringLiteral("🎨 Applying quality change: ") + mode.rawValue());
    const RenderQualitySettings preset = RenderQualityPresets::qualityPreset(mode);
    m_currentQualitySettings = preset;
    m_sceneView->setAntialiasingMode(antialiasing(preset));
    Scene &scene = *m_sceneView->scene();
    AvatarSceneQuality::optimizeScene(scene, preset);
    // updateLighting replaces only root-level lights, and that is where setupLighting put the rig.
    AvatarSceneQuality::updateLighting(scene, preset);
    m_rendererBudget.apply(scene, *m_sceneView, preset);
    Log::write(QStringLiteral("✅ Quality settings applied"));
}

SceneView::Antialiasing AvatarSceneView::Coordinator::antialiasing(const RenderQualitySettings &preset) const
{
    return m_rendererBudget.antialiasing(preset);
}

void AvatarSceneView::Coordinator::setupCamera(Scene &scene, AvatarSCNView *view, BoundingBox box, bool measureAgain)
{
    const std::shared_ptr<SceneNode> &root = scene.rootNode();
    // One camera node serves every scene this coordinator builds, so the point of view keeps its
    // identity across reloads.
    if (!m_sharedCameraNode) {
        m_sharedCameraNode = SceneNode::make(cameraNodeName);
        m_sharedCameraNode->setCamera(std::make_shared<Camera>());
        root->addChild(m_sharedCameraNode);
        Log::write(QStringLiteral("   📷 Created shared camera"));
    } else {
        if (m_sharedCameraNode->parent() != root)
            root->addChild(m_sharedCameraNode); // takes it from the old scene
        Log::write(QStringLiteral("   📷 Using shared camera"));
        // The previous camera state is logged before the node is framed again.
        logCamera(*m_sharedCameraNode, view, nullptr);
    }
    if (!m_sharedCameraNode->camera()) {
        Log::write(QStringLiteral("   ⚠️ No camera attached to cameraNode"));
        return;
    }
    if (measureAgain)
        box = AvatarFraming::visibleBoundingBox(*root);
    // The orthographic camera is fitted to the box on every setup.
    Camera::frameOrthographically(*m_sharedCameraNode, box);
    logCamera(*m_sharedCameraNode, view, &box);
    view->setPointOfView(m_sharedCameraNode);

    QPointer<QObject> alive = m_context.get();
    QPointer<AvatarSCNView> target = view;
    // setScene runs right after setupCamera returns, so the scene is attached when the fade-in
    // starts; a view faded out by loadModel comes back here.
    MediaTimer::singleShot(fadeInDelaySeconds, QCoreApplication::instance(), [alive, target] {
        if (!alive || !target) {
            Log::write(QStringLiteral("   📷 AFTER 0.05s - pov or scene unavailable"));
            return;
        }
        target->fadeViewAlpha(1.0, fadeSeconds);
    });
}

void AvatarSceneView::Coordinator::logCamera(const SceneNode &node, const AvatarSCNView *view,
                                             const BoundingBox *box) const
{
    const glm::quat q = node.orientation();
    Log::write(QStringLiteral("      position: ") + vectorText(node.position()));
    Log::write(QStringLiteral("      orientation: (%1, %2, %3, %4)").arg(q.x).arg(q.y).arg(q.z).arg(q.w));
    Log::write(QStringLiteral("      worldTransform: ") + matrixText(node.worldTransform()));
    Log::write(QStringLiteral("      pivot: ") + matrixText(node.pivot()));
    Log::write(QStringLiteral("      scale: ") + vectorText(node.scale()));
    Log::write(QStringLiteral("      name: ") + (node.name().isEmpty() ? QStringLiteral("nil") : node.name()));
    // Camera values are logged only when the node carries a camera.
    if (const std::shared_ptr<Camera> &camera = node.camera()) {
        Log::write(QStringLiteral("      orthographicScale: %1 zNear: %2 zFar: %3 orthographic: %4")
                       .arg(camera->orthographicScale)
                       .arg(camera->zNear)
                       .arg(camera->zFar)
                       .arg(boolText(camera->usesOrthographicProjection)));
    }
    // A null view is allowed and skips the frame line; a window scale of 0 means the view has no
    // window.
    if (view) {
        const QRectF frame(view->position(), view->size());
        Log::write(QStringLiteral("      view frame: ") + DesktopGeometry::describe(frame) + QStringLiteral(" bounds: ")
                   + DesktopGeometry::describe(QRectF(QPointF(), view->size()))
                   + QStringLiteral(" windowScale: %1").arg(view->window() ? view->window()->effectiveDevicePixelRatio() : 0.0));
    }
    if (box)
        Log::write(QStringLiteral("      box min: ") + vectorText(box->min) + QStringLiteral(" max: ") + vectorText(box->max));
}
