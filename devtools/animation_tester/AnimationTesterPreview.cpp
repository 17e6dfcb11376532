/*
 * Keeps the QML properties of the preview item and feeds them into its Coordinator through one
 * queued update per event-loop turn. Setters store a value and call scheduleUpdate, which does
 * nothing until componentComplete has made the scene view. makeSceneView then wires the
 * coordinator's callbacks to this item's signals and loads any model already set. updateSceneView
 * compares each input with the coordinator's current state and acts only where they differ. The
 * destructor hands teardown to Coordinator::cleanup.
 */
#include "AnimationTesterPreview.h"

#include "AnimationTesterPreviewCoordinator.h"

#include "devtools/DevToolAvatars.h"
#include "devtools/PreviewScenes.h"
#include "platform/Log.h"
#include "scene/SceneView.h"

AnimationTesterPreview::AnimationTesterPreview(QQuickItem *parent)
    : QQuickItem(parent)
{
    m_coordinator = std::make_unique<Coordinator>();
}

AnimationTesterPreview::~AnimationTesterPreview()
{
    m_coordinator->cleanup();
}

QVariant AnimationTesterPreview::avatarValue() const
{
    return DevToolAvatars::toVariant(m_avatar);
}

// The avatar is only stored and reported through avatarChanged; it schedules no update.
void AnimationTesterPreview::setAvatarValue(const QVariant &value)
{
    const std::optional<StoredAvatar> avatar = DevToolAvatars::fromVariant(value);
    if (avatar == m_avatar)
        return;
    m_avatar = avatar;
    Q_EMIT avatarChanged();
}

void AnimationTesterPreview::setModelURL(const QUrl &url)
{
    if (url == m_modelURL)
        return;
    m_modelURL = url;
    scheduleUpdate();
    Q_EMIT modelURLChanged();
}

void AnimationTesterPreview::setAnimationFileURL(const QUrl &url)
{
    if (url == m_animationFileURL)
        return;
    m_animationFileURL = url;
    scheduleUpdate();
    Q_EMIT animationFileURLChanged();
}

void AnimationTesterPreview::setAnimationGroupId(const QString &id)
{
    if (id == m_animationGroupId)
        return;
    m_animationGroupId = id;
    scheduleUpdate();
    Q_EMIT animationGroupIdChanged();
}

void AnimationTesterPreview::setBackgroundColor(const QColor &color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    scheduleUpdate();
    Q_EMIT backgroundColorChanged();
}

void AnimationTesterPreview::setCameraDistanceMultiplier(float multiplier)
{
    if (multiplier == m_cameraDistanceMultiplier)
        return;
    m_cameraDistanceMultiplier = multiplier;
    scheduleUpdate();
    Q_EMIT cameraDistanceMultiplierChanged();
}

void AnimationTesterPreview::componentComplete()
{
    QQuickItem::componentComplete();
    makeSceneView();
    scheduleUpdate();
}

void AnimationTesterPreview::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Geometry changes that arrive before the scene view exists are not forwarded to it.
    if (m_sceneView)
        m_sceneView->setSize(newGeometry.size());
}

void AnimationTesterPreview::scheduleUpdate()
{
    // Coalescing: the first change of a turn queues updateNow, and later ones see m_updatePending
    // and return, so all changes of one turn are applied in a single pass.
    if (!m_sceneView || m_updatePending)
        return;
    m_updatePending = true;
    QMetaObject::invokeMethod(this, [this] { updateNow(); }, Qt::QueuedConnection);
}

void AnimationTesterPreview::updateNow()
{
    // The flag is cleared first so changes made during the update can schedule another pass. If
    // updateNow is called directly while a queued call is pending, that queued call still runs and
    // finds nothing left to change.
    m_updatePending = false;
    updateSceneView();
}

void AnimationTesterPreview::makeSceneView()
{
    m_sceneView = makePreviewSceneView(this);
    m_sceneView->setBackgroundColor(m_backgroundColor);
    Q_EMIT viewReady(m_sceneView);

    Coordinator &coordinator = *m_coordinator;
    coordinator.sceneView = m_sceneView;
    // The callbacks capture this; the coordinator is held by m_coordinator and destroyed with this
    // item.
    coordinator.onSceneLoaded = [this](const PreviewScene &scene) { Q_EMIT sceneLoaded(QVariant::fromValue(scene)); };
    coordinator.onAnimationApplied = [this](const PreviewPlayers &players) {
        Q_EMIT animationApplied(QVariant::fromValue(players));
    };
    if (!m_modelURL.isEmpty()) {
        // The multiplier is handed over before loading, so the delayed camera fit uses it and the
        // next updateSceneView sees no difference to act on.
        coordinator.cameraDistanceMultiplier = m_cameraDistanceMultiplier;
        coordinator.loadModel(m_modelURL, m_sceneView);
    }
}

void AnimationTesterPreview::updateSceneView()
{
    if (!m_sceneView)
        return;
    Coordinator &coordinator = *m_coordinator;
    if (m_sceneView->backgroundColor() != m_backgroundColor)
        m_sceneView->setBackgroundColor(m_backgroundColor);

    // A new multiplier refits the camera at once when a scene is loaded; otherwise the delayed fit
    // after the next load picks it up.
    if (m_cameraDistanceMultiplier != coordinator.cameraDistanceMultiplier) {
        coordinator.cameraDistanceMultiplier = m_cameraDistanceMultiplier;
        if (coordinator.currentScene)
            coordinator.configureCamera(m_sceneView, coordinator.currentScene);
    }

    // An empty model URL leaves whatever model is loaded in place.
    if (!m_modelURL.isEmpty() && coordinator.currentModelURL != m_modelURL)
        coordinator.loadModel(m_modelURL, m_sceneView);

    const std::optional<QUrl> animation = m_animationFileURL.isEmpty() ? std::nullopt : std::optional(m_animationFileURL);
    // Only a change of animation URL acts here; a new animationGroupId with the same URL is not
    // applied again.
    if (animation == coordinator.currentAnimationURL)
        return;
    // If no armature is known yet, applyAnimation keeps the request pending and leaves
    // currentAnimationURL unchanged, so later passes call it again.
    if (animation) {
        coordinator.applyAnimation(*animation, m_animationGroupId.isEmpty() ? std::nullopt
                                                                           : std::optional(m_animationGroupId));
    } else {
        coordinator.resetAnimations();
        coordinator.currentAnimationURL.reset();
        Log::write(QStringLiteral("🔄 AnimationTesterPreview: Animations reset"));
    }
}
