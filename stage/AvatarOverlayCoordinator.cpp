/*
 * Implements the animation host for the desktop overlay. It reads the maximum height and minimum
 * frame rate from the active avatar's settings, applies the height to the anchor model and the
 * rate to the scene view found under the hosting item. It saves the rate before the first
 * animation boost and restores it afterwards. It owns the facial animation manager and the physics
 * controller, and turns gravity off while the anchor is dragged and back on when dragging ends.
 */
#include "AvatarOverlayCoordinator.h"

#include "AnimationStateHelper.h"
#include "FacialAnimationManager.h"

#include "core/ActiveAvatarSource.h"
#include "platform/Log.h"
#include "scene/SceneView.h"

AvatarOverlayCoordinator::AvatarOverlayCoordinator(ActiveAvatarSource *avatarSource, QObject *parent)
    : AvatarAnimationHost(parent)
    , m_avatarSource(avatarSource)
    , m_settings(avatarSource ? avatarSource->avatarSettings() : nullptr)
{
    // Without settings, the default config's maximum height sizes the anchor and no later changes
    // arrive.
    const double height = m_settings ? m_settings->config().maxAvatarHeight : AvatarCreatorConfig().maxAvatarHeight;
    m_anchorModel = new AvatarAnchorModel(height, this);
    if (m_settings) {
        connect(m_settings, &AvatarCreatorSettings::configChanged, this, &AvatarOverlayCoordinator::applySettings);
        applySettings(); // the current values first, as a new subscriber gets them
    }
}

AvatarOverlayCoordinator::~AvatarOverlayCoordinator()
{
    // The drag connection is cut before the controller is released, so the follow lambda cannot
    // run during teardown.
    disconnect(m_dragConnection);
    m_physicsController.reset();
}

ActiveAvatarSource *AvatarOverlayCoordinator::avatarSource() const
{
    return m_avatarSource;
}

void AvatarOverlayCoordinator::applySettings()
{
    if (!m_settings)
        return;
    const AvatarCreatorConfig &config = m_settings->config();
    // Each value is compared with the last one applied, so a config change that leaves height or
    // minFrames alone touches neither the anchor nor the view.
    if (m_lastHeight != config.maxAvatarHeight) {
        m_lastHeight = config.maxAvatarHeight;
        m_anchorModel->setSize(AvatarAnchorModel::sizeForHeight(config.maxAvatarHeight));
    }
    if (m_lastMinFrames != config.minFrames) {
        m_lastMinFrames = config.minFrames;
        // minFrames is truncated to int for the view.
        updatePreferredFPS(int(config.minFrames));
    }
}

SceneView *AvatarOverlayCoordinator::findSceneView(QQuickItem *item)
{
    if (!item)
        return nullptr;
    // The search is depth-first: the item itself, then each child subtree in order, and the first
    // SceneView found is returned.
    if (auto *view = qobject_cast<SceneView *>(item))
        return view;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (SceneView *view = findSceneView(child))
            return view;
    }
    return nullptr;
}

std::shared_ptr<Scene> AvatarOverlayCoordinator::overlayScene() const
{
    SceneView *view = sceneView();
    return view ? view->scene() : nullptr;
}

FacialAnimationManager *AvatarOverlayCoordinator::facialAnimationManager() const
{
    return m_facialAnimationManager;
}

void AvatarOverlayCoordinator::setFacialAnimationManager(std::unique_ptr<FacialAnimationManager> manager)
{
    // Deletion of the old manager is deferred to the event loop, so a caller still inside it is
    // not left with a destroyed object.
    if (m_facialAnimationManager)
        m_facialAnimationManager->deleteLater();
    // Ownership moves from the unique_ptr to QObject parenting, so the coordinator deletes the
    // manager with itself.
    m_facialAnimationManager = manager.release();
    if (m_facialAnimationManager)
        m_facialAnimationManager->setParent(this);
}

AnimationStateHelper *AvatarOverlayCoordinator::animationStateHelper() const
{
    return m_animationStateHelper;
}

void AvatarOverlayCoordinator::setAnimationStateHelper(AnimationStateHelper *helper)
{
    m_animationStateHelper = helper;
}

SceneView *AvatarOverlayCoordinator::sceneView() const
{
    // The view is looked up afresh on each call. While no view exists, overlayScene returns
    // nothing and frame-rate updates are skipped.
    return findSceneView(m_hostingController);
}

std::optional<int> AvatarOverlayCoordinator::updatePreferredFPS(int framesPerSecond)
{
    SceneView *view = sceneView();
    if (!view)
        return std::nullopt;
    // The rate in force before the change is returned so that boostFPSForAnimation can record it;
    // with no view it returns nothing.
    const int previous = view->preferredFramesPerSecond();
    view->setPreferredFramesPerSecond(framesPerSecond);
    Log::write(QStringLiteral("✅ Updated FPS to %1 via AvatarOverlayCoordinator").arg(framesPerSecond));
    return previous;
}

void AvatarOverlayCoordinator::boostFPSForAnimation()
{
    // Boosting happens only when the settings enable a dynamic frame rate. restoreFPS has no such
    // check and always applies a rate.
    if (!m_avatarSource || !m_avatarSource->avatarSettings()
        || !m_avatarSource->avatarSettings()->config().dynamicFrameRate)
        return;
    // A boost during a boost keeps the rate from before the first one: an
    // overlapping animation (landing while floating) would otherwise record
    // 120 as the rate to return to and leave the avatar at 120 for good.
    const std::optional<int> before = updatePreferredFPS(playbackFramesPerSecond);
    // When the view is missing, before is empty and nothing is saved, so a later boost can still
    // record the rate.
    if (!m_savedMinFPS)
        m_savedMinFPS = before;
    Log::write(QStringLiteral("🚀 Boosted FPS to 120 for animation playback"));
}

void AvatarOverlayCoordinator::restoreFPS()
{
    // The target is chosen in order: the rate saved by the first boost, then the settings'
    // minFrames, then fallbackFramesPerSecond. Example: a boost from 30, a second boost, then a
    // restore returns to 30 and clears the saved value.
    int target = fallbackFramesPerSecond;
    if (m_savedMinFPS) {
        target = *m_savedMinFPS;
        m_savedMinFPS.reset();
    } else if (m_avatarSource && m_avatarSource->avatarSettings()) {
        target = int(m_avatarSource->avatarSettings()->config().minFrames);
    }
    updatePreferredFPS(target);
    Log::write(QStringLiteral("📉 Restored FPS to %1").arg(target));
}

AvatarGender AvatarOverlayCoordinator::currentAvatarGender() const
{
    if (!m_avatarSource)
        return AvatarGender::universal;
    const std::optional<StoredAvatar> avatar = m_avatarSource->activeAvatar();
    // An avatar source with no active avatar also gives universal.
    return avatar ? avatar->gender : AvatarGender(AvatarGender::universal);
}

void AvatarOverlayCoordinator::setupPhysics(QWindow *window)
{
    // The old connection is cut first, so repeated setup never leaves two connections both calling
    // follow.
    disconnect(m_dragConnection);
    m_physicsController = std::make_unique<AvatarPhysicsController>(m_anchorModel, window);
    auto follow = [this] {
        if (!m_physicsController)
            return;
        if (m_anchorModel->isDragging())
            m_physicsController->stopGravity();
        else
            m_physicsController->startGravity();
    };
    // The signal fires only on changes, so duplicates never arrive.
    m_dragConnection = connect(m_anchorModel, &AvatarAnchorModel::isDraggingChanged, this, follow);
    // Runs once immediately so gravity matches the current drag state; set up while not dragging,
    // gravity starts at once.
    follow();
}
