/*
 * Builds the emotion editor's 3D preview. The item collects its avatar, model address and face
 * manager, and any change queues one update for the next turn, which passes them to the
 * coordinator. The coordinator loads each model address once and falls back to a placeholder
 * scene. It adds lights when the scene has none and frames the camera on the model's height. With
 * an avatar, it then makes a facial animation manager, reports it on the next turn, and reports
 * the sorted blend-shape names after blendShapeReportDelay. Reports return to the item through
 * callbacks set when componentComplete makes the scene view; inputs given before then are read by
 * makeSceneView itself.
 */
#include "FacialAnimationEditorPreview.h"

#include "FacialAnimationEditorPreviewCoordinator.h"

#include "devtools/DevToolAvatars.h"
#include "devtools/PreviewScenes.h"
#include "devtools/animation_tester/AnimationTesterPreviewCoordinator.h"
#include "devtools/animation_tester/PlaceholderScene.h"
#include "platform/Log.h"
#include "platform/MediaTimer.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"
#include "stage/DecimalText.h"

#include <QFileInfo>

#include <algorithm>
#include <numbers>

namespace {
// tan(17.5°): half of the camera's 35° vertical field of view.
constexpr double halfFieldOfViewTangent = 0.3152987888789835;

// Formats a vector as "(x, y, z)" with decimalText for each part, for the camera log lines.
QString vectorText(const glm::vec3 &v)
{
    return QStringLiteral("(%1, %2, %3)").arg(decimalText(v.x), decimalText(v.y), decimalText(v.z));
}
} // namespace

// MARK: The item

FacialAnimationEditorPreview::FacialAnimationEditorPreview(QQuickItem *parent)
    : QQuickItem(parent)
    , m_coordinator(std::make_unique<Coordinator>())
{
}

FacialAnimationEditorPreview::~FacialAnimationEditorPreview()
{
    // Releases the coordinator's shared hold on the face manager before the coordinator is
    // destroyed; from then on, any other FaceHandle holder alone keeps the manager alive.
    m_coordinator->facialAnimationManager.reset();
}

QVariant FacialAnimationEditorPreview::avatarValue() const
{
    return DevToolAvatars::toVariant(m_avatar);
}

void FacialAnimationEditorPreview::setAvatarValue(const QVariant &value)
{
    // Converted before comparing, so a value that maps to the same avatar (or to none again)
    // schedules no update and emits nothing.
    const std::optional<StoredAvatar> avatar = DevToolAvatars::fromVariant(value);
    if (avatar == m_avatar)
        return;
    m_avatar = avatar;
    scheduleUpdate();
    Q_EMIT avatarChanged();
}

void FacialAnimationEditorPreview::setModelURL(const QUrl &url)
{
    if (url == m_modelURL)
        return;
    m_modelURL = url;
    scheduleUpdate();
    Q_EMIT modelURLChanged();
}

QVariant FacialAnimationEditorPreview::facialAnimationManagerValue() const
{
    // An empty handle comes out as an invalid QVariant, not a variant holding an empty pointer.
    return m_facialAnimationManager ? QVariant::fromValue(m_facialAnimationManager) : QVariant();
}

void FacialAnimationEditorPreview::setFacialAnimationManagerValue(const QVariant &value)
{
    // A value that holds no FaceHandle converts to an empty handle, so passing null clears the
    // manager.
    const FaceHandle manager = value.value<FaceHandle>();
    if (manager == m_facialAnimationManager)
        return;
    m_facialAnimationManager = manager;
    scheduleUpdate();
    Q_EMIT facialAnimationManagerChanged();
}

void FacialAnimationEditorPreview::componentComplete()
{
    // The base class runs first, then the view is made: by then the QML properties are set, so
    // makeSceneView sees the avatar and address already given.
    QQuickItem::componentComplete();
    makeSceneView();
}

void FacialAnimationEditorPreview::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Before componentComplete there is no view, and only the base class sees the change.
    if (m_sceneView)
        m_sceneView->setSize(newGeometry.size());
}

void FacialAnimationEditorPreview::makeSceneView()
{
    m_sceneView = makePreviewSceneView(this);
    m_sceneView->setScene(Scene::make());
    // A light grey at 10 % opacity behind the model.
    m_sceneView->setBackgroundColor(QColor::fromRgbF(142 / 255.0, 142 / 255.0, 147 / 255.0, 0.1));

    Coordinator &coordinator = *m_coordinator;
    coordinator.sceneView = m_sceneView;
    coordinator.facialAnimationManager = m_facialAnimationManager;
    // The callbacks capture this item; they live in the coordinator, which this item owns, so they
    // cannot outlive it.
    coordinator.onBlendShapesLoaded = [this](const QStringList &names) { Q_EMIT blendShapesLoaded(names); };
    coordinator.onManagerCreated = [this](const FaceHandle &manager) {
        Q_EMIT managerCreated(QVariant::fromValue(manager));
    };
    // Loads directly rather than through scheduleUpdate, because the current inputs are already at
    // hand; an empty address leaves the empty scene set above.
    if (!m_modelURL.isEmpty())
        coordinator.loadPreviewModel(m_modelURL, m_avatar.has_value(), m_sceneView);
}

void FacialAnimationEditorPreview::scheduleUpdate()
{
    // Coalesces: any number of setter calls in one pass queue a single updateNow. Without a view
    // nothing is queued, and makeSceneView reads the inputs later.
    if (!m_sceneView || m_updatePending)
        return;
    m_updatePending = true;
    // The queued call has this item as context, so it is dropped if the item is destroyed first.
    QMetaObject::invokeMethod(this, [this] { updateNow(); }, Qt::QueuedConnection);
}

void FacialAnimationEditorPreview::updateNow()
{
    // Cleared first so that a setter called from here on can queue another update.
    m_updatePending = false;
    if (!m_sceneView)
        return;
    Coordinator &coordinator = *m_coordinator;
    // Compared with the coordinator's last address, so a direct updateNow followed by the queued
    // one loads only once. An avatar change alone, with the same address, reloads nothing and
    // makes no manager.
    if (!m_modelURL.isEmpty() && coordinator.currentModelURL != m_modelURL)
        coordinator.loadPreviewModel(m_modelURL, m_avatar.has_value(), m_sceneView);
    // The editor's manager wins over one just made: the editor hands the new
    // one back in once it has been told of it.
    coordinator.facialAnimationManager = m_facialAnimationManager;
}

// MARK: Loading

void FacialAnimationEditorPreview::Coordinator::loadPreviewModel(const QUrl &url, bool hasAvatar, SceneView *view)
{
    // currentModelURL is an optional, so the first address always differs from the empty start.
    if (currentModelURL == url)
        return;
    // Before loading: a model that fails is not tried again for this address.
    currentModelURL = url;
    Log::write(QStringLiteral("🎬 FacialAnimationEditorPreview: Loading model from ")
               + QFileInfo(url.path()).fileName());

    // A missing or unreadable file gives the placeholder scene, so there is always a scene to
    // light and show.
    std::shared_ptr<Scene> scene = loadGLBScene(url);
    if (!scene)
        scene = createPlaceholderScene();
    // Lit and framed before the view has it: its first picture is the final one.
    setupLighting(*scene);
    if (view) {
        configureCamera(*view, *scene);
        view->setScene(scene);
    }
    if (!hasAvatar)
        return;

    // The manager works on the shown scene's root, placeholder included; without an avatar, the
    // coordinator keeps whatever manager it held before.
    auto manager = std::make_shared<FacialAnimationManager>(scene->rootNode());
    manager->setup();
    facialAnimationManager = manager;

    // The guard covers a coordinator destroyed before the next turn; the captured manager makes
    // the report name the one made here, even if another replaces it.
    QPointer<Coordinator> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, manager] {
            if (self && self->onManagerCreated)
                self->onManagerCreated(manager);
        },
        Qt::QueuedConnection);
    // The names of the manager held then, which the editor may have
    // replaced meanwhile.
    MediaTimer::singleShot(blendShapeReportDelay, this, [this] {
        if (!facialAnimationManager)
            return;
        const QSet<QString> &available = facialAnimationManager->availableBlendShapes();
        // The manager's names come as a set; sorting gives a stable order, e.g. {"mouthSmile",
        // "browUp"} is reported as ["browUp", "mouthSmile"].
        QStringList names(available.begin(), available.end());
        std::sort(names.begin(), names.end());
        if (onBlendShapesLoaded)
            onBlendShapesLoaded(names);
    });
}

std::shared_ptr<Scene> FacialAnimationEditorPreview::Coordinator::loadGLBScene(const QUrl &url)
{
    // Loader errors go to the log with a warning prefix; success is logged only when a scene came
    // back.
    std::shared_ptr<Scene> scene = loadPreviewScene(url, [](const QString &error) {
        Log::write(QStringLiteral("⚠️ GltfLoader error: ") + error);
    });
    if (scene)
        Log::write(QStringLiteral("✅ FacialAnimationEditorPreview: Model loaded successfully"));
    return scene;
}

// MARK: Camera and lights

void FacialAnimationEditorPreview::Coordinator::configureCamera(SceneView &view, Scene &scene)
{
    const std::shared_ptr<SceneNode> &root = scene.rootNode();
    const std::shared_ptr<SceneNode> cameraNode = previewCameraNode(root);

    // Centre and height come from the world bounding box of the nodes under the root; the sums are
    // taken in double before halving.
    const auto [min, max] = AnimationTesterPreview::Coordinator::worldBoundingBox(*root);
    const glm::vec3 center{float((double(min.x) + double(max.x)) / 2), float((double(min.y) + double(max.y)) / 2),
                           float((double(min.z) + double(max.z)) / 2)};
    const float height = float(double(max.y) - double(min.y));
    // Half the height over tan(17.5°), plus 5 %: a 1.8-unit-tall model gives 0.9 / 0.3153 ≈ 2.854,
    // times 1.05 ≈ 2.997 from the centre.
    const float distance = float(double(height) * 0.5 / halfFieldOfViewTangent) * 1.05f;

    // The camera sits on the centre's z axis on the +z side and turns to it, so it looks along −z
    // at the model.
    cameraNode->setPosition({center.x, center.y, center.z + distance});
    cameraNode->lookAt(center);
    // 35° matches halfFieldOfViewTangent used above; a node without a camera is still placed and
    // aimed.
    if (cameraNode->camera())
        cameraNode->camera()->fieldOfView = 35.0;
    view.setPointOfView(cameraNode);

    Log::write(QStringLiteral("📷 FacialAnimationEditorPreview: Camera configured"));
    Log::write(QStringLiteral("   Position: ") + vectorText(cameraNode->position()));
    Log::write(QStringLiteral("   Looking at: ") + vectorText(center));
}

void FacialAnimationEditorPreview::Coordinator::setupLighting(Scene &scene)
{
    bool hasLight = false;
    // Walks the nodes and stops at the first one with a light, so hasLight ends true only if some
    // node has one.
    scene.rootNode()->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &stop) {
        hasLight = node->light() != nullptr;
        stop = hasLight;
    });
    if (hasLight)
        return;

    auto ambient = std::make_shared<Light>();
    ambient->type = Light::Type::ambient;
    // Ambient light at 0.6 grey; both lights use intensity 1000, and the directional one casts no
    // shadow.
    ambient->color = glm::vec3(0.6f);
    ambient->intensity = 1000.0f;
    auto ambientNode = SceneNode::make();
    ambientNode->setLight(ambient);
    scene.rootNode()->addChild(ambientNode);

    auto directional = std::make_shared<Light>();
    directional->type = Light::Type::directional;
    directional->intensity = 1000.0f;
    directional->castsShadow = false;
    auto directionalNode = SceneNode::make();
    directionalNode->setLight(directional);
    // Pitch −60° and yaw 45°, so the directional light shines down and from one side.
    directionalNode->setEulerAngles(float(-std::numbers::pi / 3), float(std::numbers::pi / 4), 0.0f);
    scene.rootNode()->addChild(directionalNode);
}
