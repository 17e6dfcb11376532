/*
 * Owns the animations window and its view model, and turns the model's clicks into avatar actions:
 * an animation played once on the overlay scene, or an emotion applied to the face. Construction
 * wires the callbacks, picks an engine, sizes and centres the window on the primary screen, and
 * loads the QML view with the model as an initial property. When the window is about to close, the
 * face is reset to neutral.
 */
#include "AnimationsWindowController.h"

#include "conversation/controls/GenderProvider.h"
#include "platform/Log.h"
#include "scene/Scene.h"
#include "stage/AnimationStateHelper.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/FacialAnimationManager.h"
#include "stage/FavoriteAnimationsService.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

namespace {
const QUrl animationsView(QStringLiteral("qrc:/Murrowvane/Conversation/AnimationsView.qml"));
} // namespace

AnimationsWindowController::AnimationsWindowController(AvatarOverlayCoordinator *coordinator,
                                                       GenderProvider *genderProvider, QQmlEngine *engine,
                                                       QObject *parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_genderProvider(genderProvider)
{
    // The coordinator serves as the model's stage, so the model asks it for the face each time.
    m_viewModel = std::make_unique<AnimationsViewModel>(genderProvider, coordinator, FavoriteAnimationsService::shared());
    // Through this guarded pointer the animation callback does nothing once the controller is
    // gone, or while there is no gender provider.
    QPointer<AnimationsWindowController> self(this);
    m_viewModel->setOnAnimationSelected([self](const AnimationConfig &config, AnimationCategory category) {
        if (self && self->m_genderProvider)
            self->playAnimation(config, category, self->m_genderProvider->gender());
    });
    m_viewModel->setOnEmotionSelected([this](const QString &id) { applyEmotion(id); });

    // Without an engine from the caller, the controller makes and owns one that can import the qrc
    // modules.
    if (!engine) {
        m_ownEngine = std::make_unique<QQmlEngine>();
        m_ownEngine->addImportPath(QStringLiteral("qrc:/"));
        engine = m_ownEngine.get();
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the size comes from a 1920 x 1080 frame and the window keeps its
    // default position.
    const QSizeF size = windowSize(screen ? std::optional<QRectF>(screen->availableGeometry()) : std::nullopt);

    m_window = std::make_unique<AnimationsWindow>(engine);
    // The initial properties have to be set before setSource() so the root object is created with
    // viewModel already set.
    m_window->setInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(m_viewModel.get())}});
    m_window->setSource(animationsView);
    // A failed load is only logged; the window is still sized, placed and connected.
    if (m_window->status() == QQuickView::Error)
        Log::write(QStringLiteral("❌ AnimationsWindowController: the animations view failed to load: ")
                   + m_window->errors().value(0).toString());
    m_window->resize(size.toSize());
    // Half the size is subtracted from the centre of the available area: a 1920 x 1080 area at the
    // origin gives 1152 x 600 and the position (384, 240).
    if (screen)
        m_window->setPosition(screen->availableGeometry().center() - QPoint(size.toSize().width(), size.toSize().height()) / 2);
    connect(m_window.get(), &AnimationsWindow::willClose, this, &AnimationsWindowController::windowWillClose);
}

AnimationsWindowController::~AnimationsWindowController()
{
    if (m_window) {
        // Disconnecting first keeps the close below from reaching windowWillClose and resetting
        // the face while the controller is being destroyed.
        m_window->disconnect(this);
        m_window->close();
    }
}

QSizeF AnimationsWindowController::windowSize(const std::optional<QRectF> &visibleFrame)
{
    // Each side is a share of the frame with a floor: 1920 x 1080 gives 1152 x 600, and 1280 x 800
    // gives the floors, 800 x 600.
    const QRectF frame = visibleFrame.value_or(QRectF(0, 0, 1920, 1080));
    return {std::max(0.6 * frame.width(), 800.0), std::max(0.5 * frame.height(), 600.0)};
}

void AnimationsWindowController::showWindow()
{
    m_window->bringForward();
}

void AnimationsWindowController::playAnimation(const AnimationConfig &config, AnimationCategory category,
                                               AvatarGender gender)
{
    // When the coordinator is gone or has no helper, the click is only logged.
    AnimationStateHelper *helper = m_coordinator ? m_coordinator->animationStateHelper() : nullptr;
    if (!helper) {
        Log::write(QStringLiteral("⚠️ AnimationStateHelper not available, cannot play animation"));
        return;
    }
    playAnimation(*helper, config, category, gender);
}

void AnimationsWindowController::playAnimation(AnimationStateHelper &helper, const AnimationConfig &config,
                                               AnimationCategory category, AvatarGender gender)
{
    // Random idle animations and blinking are stopped before the scene is checked, so they stay
    // off even when nothing can play.
    helper.stopRandomIdleAnimations();
    helper.stopAutomaticBlink();
    AvatarAnimationHost *host = helper.coordinator();
    const std::shared_ptr<Scene> scene = host ? host->overlayScene() : nullptr;
    if (!scene) {
        Log::write(QStringLiteral("⚠️ AnimationStateHelper: Scene not available"));
        return;
    }
    helper.stopRandomIdleAnimations();
    helper.stopAutomaticBlink();
    // The frame rate is raised and the playing state reported before the config is applied with
    // the helper's standard completion.
    host->boostFPSForAnimation();
    helper.reportAnimationState(true);
    // Not looping: a catalogue entry that repeats for ever plays once.
    helper.applyAnimationConfig(scene, category, gender, config, {}, false, helper.standardCompletion());
}

void AnimationsWindowController::applyEmotion(const QString &id)
{
    FacialAnimationManager *face = m_viewModel->facialAnimationManager();
    // The stage may have no face yet, for example before the avatar has loaded; the click is then
    // only logged.
    if (!face) {
        Log::write(QStringLiteral("⚠️ AnimationsView: FacialAnimationManager is nil"));
        return;
    }
    face->applyEmotion(id, 1.0f, 0.3);
}

void AnimationsWindowController::windowWillClose()
{
    // The face is taken from the coordinator directly; when there is none, closing leaves the face
    // as it is.
    FacialAnimationManager *face = m_coordinator ? m_coordinator->facialAnimationManager() : nullptr;
    if (!face)
        return;
    Log::write(QStringLiteral("🔄 AnimationsWindow closing - resetting face to neutral"));
    face->resetToNeutral();
}
