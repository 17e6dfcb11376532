/*
 * Builds the avatar's controls panel and its parts: the view model, the gender provider, the
 * favorites grid, the panel state, the scroller and the visibility logic. These are handed to a
 * QML window as initial properties and wired to the stage coordinator. Anchor moves, resizes and
 * view-model changes all go through one debounce timer, which places the panel beside the avatar
 * and then re-evaluates whether it shows. State callbacks from the body animation helper and the
 * face manager reach the view model through queued calls guarded by QPointer. Destruction undoes
 * this wiring and releases the window before the objects it binds to.
 */
#include "AvatarControlsWindowController.h"

#include "ControlsPanelGeometry.h"
#include "ControlsPanelState.h"
#include "ControlsPanelVisibility.h"
#include "ControlsViewModel.h"
#include "ControlsWindow.h"
#include "FavoritesGridModel.h"
#include "GenderProvider.h"
#include "MessageListScroller.h"

#include "conversation/animations_window/AnimationsWindowController.h"
#include "core/ActiveAvatarSource.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "stage/AnimationStateHelper.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/DesktopGeometry.h"
#include "stage/FacialAnimationManager.h"
#include "stage/FavoriteAnimationsService.h"

#include <QQmlEngine>
#include <QScreen>

namespace {
// The view is loaded from the Qt resource system; if it fails to load, the constructor only logs
// the error.
const QUrl controlsView(QStringLiteral("qrc:/Murrowvane/Conversation/AvatarControlsView.qml"));

// Used only for the text of log lines.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
// The voice error banner's "Open Settings" opens the same settings window as
// the panel, unless the caller chose otherwise.
ControlsDependencies withOpenSettings(ControlsDependencies dependencies, const std::function<void()> &openSettings)
{
    // An openSettings that the caller already set is kept; only an empty one takes the panel's
    // own.
    if (!dependencies.openSettings)
        dependencies.openSettings = openSettings;
    return dependencies;
}
} // namespace

AvatarControlsWindowController::AvatarControlsWindowController(AvatarOverlayCoordinator *coordinator,
                                                               QQmlEngine *engine, std::function<void()> openSettings,
                                                               ControlsDependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_engine(engine)
    , m_viewModel(std::make_unique<ControlsViewModel>(withOpenSettings(std::move(dependencies), openSettings)))
    , m_genderProvider(std::make_unique<GenderProvider>(coordinator ? coordinator->currentAvatarGender()
                                                                     : AvatarGender(AvatarGender::universal)))
{
    // The view's four ways into the stage; each finds nothing once the
    // coordinator is gone.
    const QPointer<AvatarOverlayCoordinator> stage(coordinator);
    FavoritesGridModel::Callbacks callbacks;
    // Selections come back through this controller, which looks up the helper or face manager at
    // the moment of the call.
    callbacks.onAnimationSelected = [this](const AnimationConfig &config, AnimationCategory category) {
        playAnimation(config, category);
    };
    callbacks.onEmotionSelected = [this](const QString &id) { applyEmotion(id); };
    // Falls back to universal, the same gender the provider starts with when there is no
    // coordinator.
    callbacks.getAvatarGenderCallback = [stage] {
        return stage ? stage->currentAvatarGender() : AvatarGender(AvatarGender::universal);
    };
    callbacks.getFacialAnimationManager = [stage]() -> FacialAnimationManager * {
        return stage ? stage->facialAnimationManager() : nullptr;
    };
    // The grid is built before the panel state, because the panel state takes both the view model
    // and the grid.
    m_favoritesGrid = std::make_unique<FavoritesGridModel>(FavoriteAnimationsService::shared(), m_genderProvider.get(),
                                                           std::move(callbacks));
    m_panelState = std::make_unique<ControlsPanelState>(m_viewModel.get(), m_favoritesGrid.get(), std::move(openSettings));
    m_scroller = std::make_unique<MessageListScroller>(m_viewModel.get());
    // Visibility calls hasReasonToShow() whenever it updates, so it always reads the view model's
    // live state.
    m_visibility = std::make_unique<ControlsPanelVisibility>([this] { return hasReasonToShow(); });

    // Logs the view model's recording, speaking and waiting-for-reply flags at construction.
    Log::write(QStringLiteral("!!!----> %1 %2 %3")
                   .arg(boolText(m_viewModel->isRecording()), boolText(m_viewModel->isSpeaking()),
                        boolText(m_viewModel->isWaitingForAIResponse())));

    // Without a shared engine, the controller makes and owns one with the resource root as import
    // path. m_engine then points into m_ownEngine, which must outlive the window and the
    // animations window built on it.
    if (!m_engine) {
        m_ownEngine = std::make_unique<QQmlEngine>();
        m_ownEngine->addImportPath(QStringLiteral("qrc:/"));
        m_engine = m_ownEngine.get();
    }
    m_window = std::make_unique<ControlsWindow>(m_engine);
    // Initial properties are applied when the QML root is created by setSource, so the view sees
    // every object from its first binding.
    m_window->setInitialProperties({
        {QStringLiteral("viewModel"), QVariant::fromValue(m_viewModel.get())},
        {QStringLiteral("genderProvider"), QVariant::fromValue(m_genderProvider.get())},
        {QStringLiteral("panelState"), QVariant::fromValue(m_panelState.get())},
        {QStringLiteral("favoritesGrid"), QVariant::fromValue(m_favoritesGrid.get())},
        {QStringLiteral("scroller"), QVariant::fromValue(m_scroller.get())},
    });
    m_window->setSource(controlsView);
    // Only the first load error is logged.
    if (m_window->status() == QQuickView::Error)
        Log::write(QStringLiteral("❌ AvatarControlsWindowController: the controls view failed to load: ")
                   + m_window->errors().value(0).toString());

    // The coordinator is handed on as it is, null included, before the dialog animation controller
    // is set up.
    m_viewModel->setCoordinator(coordinator);
    m_viewModel->setupDialogAnimationController();

    if (coordinator) {
        if (ActiveAvatarSource *library = coordinator->avatarSource()) {
            // Stored in m_cancellables so that the destructor disconnects it. On every avatar
            // change, the provider takes the current avatar's gender.
            m_cancellables << connect(library, &ActiveAvatarSource::activeAvatarChanged, this, [this] {
                if (m_coordinator)
                    m_genderProvider->setGender(m_coordinator->currentAvatarGender());
            });
        }
        if (AnimationStateHelper *helper = coordinator->animationStateHelper()) {
            Log::write(QStringLiteral("✅ Setting up body animation state callback - animationStateHelper exists"));
            const QPointer<ControlsViewModel> model(m_viewModel.get());
            // The flag is posted to the application object with a queued connection, so the view
            // model changes only from the event loop. The QPointer skips the update once the model
            // is destroyed.
            helper->setOnAnimationStateChanged([model](bool playing) {
                QMetaObject::invokeMethod(
                    qApp,
                    [model, playing] {
                        Log::write(QStringLiteral("🔔 Body animation state changed callback fired: isPlaying = ")
                                   + boolText(playing));
                        if (model)
                            model->setIsPlayingManualAnimation(playing);
                        Log::write(QStringLiteral("🔔 viewModel.isPlayingManualAnimation set to: ")
                                   + boolText(model && model->isPlayingManualAnimation()));
                    },
                    Qt::QueuedConnection);
            });
        } else {
            Log::write(QStringLiteral("⚠️ WARNING: animationStateHelper is nil, cannot set callback!"));
        }
    } else {
        Log::write(QStringLiteral("⚠️ WARNING: animationStateHelper is nil, cannot set callback!"));
    }

    // The observation uses the view model as its context. A bus object that is not a
    // FacialAnimationManager casts to null, and faceManagerReady ignores null.
    EventBus::shared().observe(BusEvents::FacialAnimationManagerReady, m_viewModel.get(), [this](const BusEvent &event) {
        faceManagerReady(qobject_cast<FacialAnimationManager *>(event.object.data()));
    });
    EventBus::shared().observe(BusEvents::OpenAnimationsWindow, this,
                               [this](const BusEvent &) { openAnimationsWindow(); });

    // The window and the panel state both follow every change of the visibility decision.
    connect(m_visibility.get(), &ControlsPanelVisibility::shownChanged, this, [this] {
        m_window->setPanelShown(m_visibility->isShown());
        m_panelState->setShown(m_visibility->isShown());
    });
    connect(m_visibility.get(), &ControlsPanelVisibility::orderFrontRequested, this,
            &AvatarControlsWindowController::orderFront);
    // When the panel hides after its delay, a focused text field is asked to give up focus.
    connect(m_visibility.get(), &ControlsPanelVisibility::hiddenAfterDelay, this,
            [] { EventBus::shared().post(BusEvents::ResignTextFieldFocus); });

    // subscribe() ends with a scheduled relayout, so the panel is placed once all of the wiring is
    // in place.
    subscribe();
    // The handle is kept so that the destructor can end this observation explicitly.
    m_initialMessagesObserver = EventBus::shared().observe(BusEvents::LoadInitialMessagesIfNeeded, this,
                                                           [this](const BusEvent &) { loadInitialMessagesIfNeeded(); });
}

AvatarControlsWindowController::~AvatarControlsWindowController()
{
    // Released first, so no delayed show or hide can fire while the rest of the controller is torn
    // down.
    m_visibility.reset(); // its hide timer with it
    for (const QMetaObject::Connection &connection : std::as_const(m_cancellables))
        disconnect(connection);
    m_cancellables.clear();
    disconnect(m_initialMessagesObserver);
    // Invalidating the debounce keeps a pending relayout from running during or after destruction.
    m_relayout.invalidate();
    m_animationsWindowController.reset();
    if (m_coordinator) {
        // Clearing the helper's callback stops it from posting state for a view model that is
        // about to go.
        if (AnimationStateHelper *helper = m_coordinator->animationStateHelper())
            helper->setOnAnimationStateChanged({});
    }
    m_window->close();
    m_window.reset(); // the view goes before the objects it binds to
}

void AvatarControlsWindowController::subscribe()
{
    // Anchor moves and resizes schedule a relayout. Dragging or active physics suppresses the
    // panel for as long as either lasts.
    if (m_coordinator) {
        AvatarAnchorModel *anchor = m_coordinator->anchorModel();
        m_cancellables << connect(anchor, &AvatarAnchorModel::positionChanged, this,
                                  &AvatarControlsWindowController::scheduleRelayout);
        m_cancellables << connect(anchor, &AvatarAnchorModel::sizeChanged, this,
                                  &AvatarControlsWindowController::scheduleRelayout);
        const auto suppression = [this] {
            if (!m_coordinator)
                return;
            const AvatarAnchorModel *anchor = m_coordinator->anchorModel();
            m_visibility->setSuppressed(anchor->isDragging() || anchor->isPhysicsActive());
        };
        m_cancellables << connect(anchor, &AvatarAnchorModel::isDraggingChanged, this, suppression);
        m_cancellables << connect(anchor, &AvatarAnchorModel::isPhysicsActiveChanged, this, suppression);
        // Run once, so suppression matches the anchor's current state before any signal arrives.
        suppression();
    }
    ControlsViewModel *model = m_viewModel.get();
    // Each of these flags changes the panel's height or its reason to show, so each one schedules
    // a relayout.
    for (auto signal : {&ControlsViewModel::isHoveredChanged, &ControlsViewModel::isRecordingChanged,
                        &ControlsViewModel::isFavoritesListVisibleChanged, &ControlsViewModel::isPreparingRecordingChanged})
        m_cancellables << connect(model, signal, this, &AvatarControlsWindowController::scheduleRelayout);
    // A change in the message count changes the panel's height.
    m_cancellables << connect(model->messageList(), &ChatMessageListModel::countChanged, this,
                              &AvatarControlsWindowController::scheduleRelayout);
    // A banner comes, goes or rewraps: the panel fits it.
    m_cancellables << connect(m_panelState.get(), &ControlsPanelState::bannerHeightChanged, this,
                              &AvatarControlsWindowController::scheduleRelayout);
    // The current values count as a change: the panel is placed at once.
    scheduleRelayout();
}

void AvatarControlsWindowController::scheduleRelayout()
{
    // Every trigger goes through this single timer. Position is updated before visibility, so the
    // panel is already in place when it shows.
    m_relayout.start(debounceSeconds, false, this, [this] {
        updatePosition();
        updateVisibility();
    });
}

bool AvatarControlsWindowController::hasReasonToShow() const
{
    const ControlsViewModel &model = *m_viewModel;
    // Any one of these keeps the panel up: hover, a forced show, typed text, messages in the list,
    // or recording under way or being prepared.
    return model.isHovered() || model.isForceVisible() || !model.inputText().isEmpty() || !model.messages().isEmpty()
           || model.isRecording() || model.isPreparingRecording();
}

double AvatarControlsWindowController::panelHeight() const
{
    // Height follows the content: the message count, recording (preparing counts too), the
    // favorites list and whether it has entries, and the banner's height.
    ControlsPanelGeometry::Content content;
    content.messageCount = int(m_viewModel->messages().size());
    content.isRecording = m_viewModel->isRecording() || m_viewModel->isPreparingRecording();
    content.isFavoritesListVisible = m_viewModel->isFavoritesListVisible();
    content.hasFavorites = m_favoritesGrid->hasFavorites();
    content.bannerHeight = m_panelState->bannerHeight();
    return ControlsPanelGeometry::height(content);
}

void AvatarControlsWindowController::setAvatarHovered(bool hovered)
{
    // An unchanged value returns early. A real change updates position and visibility at once,
    // without waiting for the debounce.
    if (hovered == m_viewModel->isHovered())
        return;
    m_viewModel->setIsHovered(hovered);
    updatePosition();
    updateVisibility();
}

void AvatarControlsWindowController::updatePosition()
{
    // Without a coordinator there is no avatar to anchor to, so the panel is left where it is.
    if (!m_coordinator || !m_window)
        return;
    const QRectF avatar = m_coordinator->anchorModel()->avatarRect();
    const QScreen *screen = m_window->screen();
    // The screen's visible frame bounds the placement; when the window has no screen, the frame is
    // computed without bounds.
    const std::optional<QRectF> visible = screen ? std::optional<QRectF>(DesktopGeometry::visibleFrame(*screen))
                                                 : std::nullopt;
    m_window->place(ControlsPanelGeometry::frame(avatar, panelHeight(), visible));
}

void AvatarControlsWindowController::updateVisibility()
{
    if (!m_window)
        return;
    m_visibility->update();
}

void AvatarControlsWindowController::orderFront()
{
    if (m_window)
        m_window->orderFront();
}

void AvatarControlsWindowController::faceManagerReady(FacialAnimationManager *face)
{
    // Null comes from a bus event whose object was no face manager; it is ignored.
    if (!face)
        return;
    Log::write(QStringLiteral("✅ FacialAnimationManager is ready, configuring callbacks and lip sync"));
    const QPointer<ControlsViewModel> model(m_viewModel.get());
    // As with the body callback, the face state reaches the view model through a queued call
    // guarded by the QPointer.
    face->setOnFaceStateChanged([model](bool applied) {
        QMetaObject::invokeMethod(
            qApp,
            [model, applied] {
                Log::write(QStringLiteral("🔔 Facial state changed callback fired: isApplied = ") + boolText(applied));
                if (model)
                    model->setIsFacialExpressionApplied(applied);
                Log::write(QStringLiteral("🔔 viewModel.isPlayingFacialAnimation set to: ")
                           + boolText(model && model->isFacialExpressionApplied()));
            },
            Qt::QueuedConnection);
    });
    // Lip sync is configured on the same manager once it is ready.
    m_viewModel->configureLipSync(face);
}

void AvatarControlsWindowController::openAnimationsWindow()
{
    // The animations window controller is made on the first open and reused after that. Without a
    // coordinator none is made, and the call does nothing.
    if (!m_animationsWindowController) {
        if (!m_coordinator)
            return;
        m_animationsWindowController =
            std::make_unique<AnimationsWindowController>(m_coordinator, m_genderProvider.get(), m_engine);
    }
    m_animationsWindowController->showWindow();
}

void AvatarControlsWindowController::loadInitialMessagesIfNeeded()
{
    // A load starts only when the list is empty and no load is running, so repeated bus events
    // start at most one load.
    if (m_viewModel->messages().isEmpty() && !m_viewModel->isLoadingPreviousMessages())
        m_viewModel->startLoadingPreviousMessages();
}

void AvatarControlsWindowController::playAnimation(const AnimationConfig &config, AnimationCategory category)
{
    // Without a coordinator or a helper, the selection is dropped.
    AnimationStateHelper *helper = m_coordinator ? m_coordinator->animationStateHelper() : nullptr;
    if (!helper)
        return;
    // Plays the animation for the avatar's gender at the moment of selection.
    AnimationsWindowController::playAnimation(*helper, config, category, m_coordinator->currentAvatarGender());
}

void AvatarControlsWindowController::applyEmotion(const QString &id)
{
    // Nothing happens when the coordinator or its face manager is missing.
    if (FacialAnimationManager *face = m_coordinator ? m_coordinator->facialAnimationManager() : nullptr)
        face->applyEmotion(id, 1.0f, 0.3);
}
