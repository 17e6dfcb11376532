/*
 * Exposes the avatar, model URL and rendering options as QML properties and passes them to an
 * AvatarSCNView through the nested Coordinator. componentComplete builds the scene view and the
 * coordinator once and loads the first model. After that, every effective property change goes
 * through scheduleUpdate, which queues at most one updateSceneView call per event-loop turn.
 * Setters ignore a value equal to the current one, so a re-evaluation that sets the same values
 * does no work.
 */
#include "AvatarSceneView.h"

#include "AvatarSCNView.h"
#include "AvatarSceneViewCoordinator.h"
#include "RenderQualityPresets.h"

#include "platform/Log.h"

namespace {
QString avatarIdText(const std::optional<StoredAvatar> &avatar)
{
    // Text for the logs, since the avatar may be absent.
    return avatar ? avatar->idText() : QStringLiteral("nil");
}

QString genderText(const std::optional<StoredAvatar> &avatar)
{
    return avatar ? avatar->gender.rawValue() : QStringLiteral("unknown");
}
} // namespace

AvatarSceneView::AvatarSceneView(QQuickItem *parent)
    : QQuickItem(parent)
{
}

AvatarSceneView::~AvatarSceneView()
{
    // The coordinator exists only after componentComplete, so a view destroyed before then has no
    // observers to remove.
    if (m_sceneCoordinator) {
        m_sceneCoordinator->removeObservers();
        Log::write(QStringLiteral("🧹 AvatarSceneView dismantled"));
    }
}

QVariant AvatarSceneView::avatarValue() const
{
    return m_avatar ? QVariant::fromValue(*m_avatar) : QVariant();
}

void AvatarSceneView::setAvatarValue(const QVariant &value)
{
    std::optional<StoredAvatar> avatar;
    // Only a value of exactly the StoredAvatar type counts; anything else, null included, clears
    // the avatar.
    if (value.canConvert<StoredAvatar>() && value.metaType() == QMetaType::fromType<StoredAvatar>())
        avatar = value.value<StoredAvatar>();
    // Comparing the two optionals lets a null-to-null write or a write of the same avatar pass
    // without a signal.
    if (avatar == m_avatar)
        return;
    m_avatar = avatar;
    Q_EMIT avatarChanged();
    scheduleUpdate();
}

void AvatarSceneView::setModelURL(const QUrl &url)
{
    if (url == m_modelURL)
        return;
    m_modelURL = url;
    Q_EMIT modelURLChanged();
    scheduleUpdate();
}

void AvatarSceneView::setRefreshTrigger(const QString &trigger)
{
    if (trigger == m_refreshTrigger)
        return;
    m_refreshTrigger = trigger;
    Q_EMIT refreshTriggerChanged();
    scheduleUpdate();
}

void AvatarSceneView::setMinFrames(int frames)
{
    if (frames == m_minFrames)
        return;
    m_minFrames = frames;
    Q_EMIT minFramesChanged();
    scheduleUpdate();
}

void AvatarSceneView::setRenderQualityValue(const QVariant &value)
{
    std::optional<RenderQualityMode> mode;
    // A RenderQualityMode is taken as it is, and any other value is read as its raw string. A
    // string that names no mode leaves the quality unchanged and emits no signal.
    if (value.metaType() == QMetaType::fromType<RenderQualityMode>())
        mode = value.value<RenderQualityMode>();
    else
        mode = RenderQualityMode::fromRawValue(value.toString());
    if (!mode || *mode == m_renderQuality)
        return;
    m_renderQuality = *mode;
    Q_EMIT renderQualityChanged();
    scheduleUpdate();
}

void AvatarSceneView::setCoordinator(AvatarOverlayCoordinator *coordinator)
{
    if (coordinator == m_coordinator)
        return;
    // No update is scheduled, because the overlay coordinator is read only when the scene
    // coordinator is made.
    m_coordinator = coordinator;
    Q_EMIT coordinatorChanged();
}

void AvatarSceneView::setDisplayHeight(double height)
{
    // The height is stored but never passed on; a change only schedules another evaluation.
    if (qFuzzyCompare(height, m_displayHeight))
        return;
    m_displayHeight = height;
    Q_EMIT displayHeightChanged();
    scheduleUpdate();
}

void AvatarSceneView::componentComplete()
{
    QQuickItem::componentComplete();
    // The scene view is made only after QML has set every property, so the first load sees the
    // final URL, avatar and quality.
    makeSceneView();
}

void AvatarSceneView::scheduleUpdate()
{
    // Before the scene view exists, changes are only stored, and makeSceneView reads them. While a
    // call is queued, further changes simply join it.
    if (!m_sceneView || m_updatePending)
        return;
    m_updatePending = true;
    // Queued with this as the context object, so Qt drops the call if the view is destroyed before
    // it runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the update, so a change made during the update queues a
            // fresh pass.
            m_updatePending = false;
            updateSceneView();
        },
        Qt::QueuedConnection);
}

void AvatarSceneView::makeSceneView()
{
    Log::write(QStringLiteral("🏗️ makeNSView called - creating SCNView"));
    Log::write(QStringLiteral("   modelURL: ") + m_modelURL.toString());
    Log::write(QStringLiteral("   avatar.id: ") + avatarIdText(m_avatar));
    Log::write(QStringLiteral("   avatar.gender: ") + genderText(m_avatar));
    Log::write(QStringLiteral("   renderQuality: ") + m_renderQuality.rawValue());

    m_sceneCoordinator = std::make_unique<Coordinator>(m_coordinator);
    // The scene view becomes a child of this item, and AvatarSCNView then keeps itself at twice
    // this item's size around it.
    m_sceneView = new AvatarSCNView(this);
    m_sceneView->setBackgroundColor(Qt::transparent);
    m_sceneView->setAllowsCameraControl(false);
    const RenderQualitySettings preset = RenderQualityPresets::qualityPreset(m_renderQuality);
    m_sceneView->setAntialiasingMode(m_sceneCoordinator->antialiasing(preset));
    m_sceneView->setPreferredFramesPerSecond(m_minFrames);
    m_sceneView->setPlaying(true);
    m_sceneView->setClip(false);
    m_sceneCoordinator->setSceneView(m_sceneView);

    Log::write(QStringLiteral("🏗️ About to load model..."));
    // The coordinator decides whether to load at once, fade out first or skip.
    m_sceneCoordinator->loadModel(m_modelURL, m_avatar, m_sceneView, preset);
    Log::write(QStringLiteral("🏗️ makeNSView completed"));
}

void AvatarSceneView::updateSceneView()
{
    if (!m_sceneView)
        return;
    Log::write(QStringLiteral("🔄 updateNSView called"));
    Log::write(QStringLiteral("   modelURL: ") + m_modelURL.toString());
    Log::write(QStringLiteral("   avatar.id: ") + avatarIdText(m_avatar));
    Log::write(QStringLiteral("   minFrames: %1").arg(m_minFrames));
    Log::write(QStringLiteral("   renderQuality: ") + m_renderQuality.rawValue());
    const RenderQualitySettings preset = RenderQualityPresets::qualityPreset(m_renderQuality);
    // The frame rate is the overlay coordinator's alone after creation.
    m_sceneView->setAntialiasingMode(m_sceneCoordinator->antialiasing(preset));
    // This runs for every scheduled change. loadModel skips the load when the same model and
    // avatar are already shown, so a change that only touches options updates antialiasing without
    // reloading.
    m_sceneCoordinator->loadModel(m_modelURL, m_avatar, m_sceneView, preset);
}
