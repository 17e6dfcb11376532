/*
 * Builds and runs the overlay window that shows the desktop avatar. The constructor either sets up
 * at once or waits for a main screen; setUp creates the window over the anchor's frame, hooks the
 * gravity callbacks, loads the avatar view into a scene container and wires the anchor, container
 * and workspace signals. The anchor model holds the position: its changes drive layoutWindow,
 * which moves the window and the container, and updateIgnoresMouseEvents, which sets the input
 * region. Hover reports from the view, the container, mouse events and gravity steps meet in
 * setAvatarHovered, which passes changes to the controls panel. The destructor undoes this wiring
 * before the window goes.
 */
#include "AvatarOverlayWindowController.h"

#include "DesktopGeometry.h"
#include "FacialAnimationManager.h"

#include "core/ActiveAvatarSource.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "platform/MediaTimer.h"
#include "scene/Scene.h"
#include "scene/SceneView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>

#include <algorithm>

namespace {
// The avatar view component, read from the application's Qt resources.
const QUrl desktopAvatarView(QStringLiteral("qrc:/Murrowvane/Stage/DesktopAvatarView.qml"));
} // namespace

AvatarOverlayWindowController::AvatarOverlayWindowController(ActiveAvatarSource *avatarSource, QQmlEngine *engine,
                                                             const AvatarControlsPanelFactory &makeControlsPanel,
                                                             QObject *parent)
    : QObject(parent)
    , m_displaySettings(std::make_unique<AvatarDisplaySettings>(300.0))
    , m_coordinator(std::make_unique<AvatarOverlayCoordinator>(avatarSource))
    , m_avatarSource(avatarSource)
    , m_engine(engine)
    , m_makeControlsPanel(makeControlsPanel)
{
    // Without a main screen setUp does not run and m_window stays null; every method that touches
    // the window checks for that.
    if (DesktopGeometry::mainScreen()) {
        setUp();
        return;
    }
    // A session that starts without a screen (a display being switched, a
    // monitor off) waits for one instead of giving up.
    Log::write(QStringLiteral("⚠️ No screen available: the desktop avatar waits for one"));
    // Runs on each screen added or primary screen change, but does nothing once set up or while
    // there is still no main screen. Disconnecting first means later screen events no longer reach
    // it.
    const auto retry = [this] {
        if (m_window || !DesktopGeometry::mainScreen())
            return;
        for (const QMetaObject::Connection &connection : std::as_const(m_screenWatch))
            disconnect(connection);
        m_screenWatch.clear();
        Log::write(QStringLiteral("✅ A screen appeared: the desktop avatar starts"));
        setUp();
    };
    m_screenWatch << connect(qGuiApp, &QGuiApplication::screenAdded, this, retry);
    m_screenWatch << connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, retry);
}

// Order matters here: the anchor is placed before the window takes its frame, setupPhysics needs
// the window, and the view is made before the container so the container can be given the hosting
// controller.
void AvatarOverlayWindowController::setUp()
{
    ActiveAvatarSource *avatarSource = m_avatarSource;
    QQmlEngine *engine = m_engine;
    AvatarAnchorModel *anchor = m_coordinator->anchorModel();
    // Moves the anchor only while it is still at (0, 0), so a saved position is kept.
    placeInitially();

    m_window = std::make_unique<OverlayWindow>();
    m_window->setGeometry(DesktopGeometry::toQtWindowFrame(anchor->windowFrame()));

    m_coordinator->setupPhysics(m_window.get());
    AvatarPhysicsController *physics = m_coordinator->physicsController();
    // Landing and completion are queued, so the controller reacts after gravityStep returns rather
    // than in the middle of a step. The per-step gravity callback runs inline.
    physics->onPhysicsComplete = [this] {
        QMetaObject::invokeMethod(this, &AvatarOverlayWindowController::physicsDidComplete, Qt::QueuedConnection);
    };
    physics->onLandingApproach = [this] {
        QMetaObject::invokeMethod(this, &AvatarOverlayWindowController::landingDidApproach, Qt::QueuedConnection);
    };
    physics->onUpdateGravityCallback = [this] { updateHoverState(); };

    // Mirrors the anchor's height; the sizeChanged handler below keeps it in step.
    m_displaySettings->setHeight(anchor->size().height());

    // The avatar view, hosted in the container over the avatar rectangle.
    QQmlComponent component(engine, desktopAvatarView);
    QObject *view = nullptr;
    if (component.isReady()) { // creating from a broken component crashes
        view = component.createWithInitialProperties(
            {{QStringLiteral("avatarSource"), QVariant::fromValue(static_cast<QObject *>(avatarSource))},
             {QStringLiteral("displaySettings"), QVariant::fromValue(m_displaySettings.get())},
             {QStringLiteral("coordinator"), QVariant::fromValue(m_coordinator.get())}});
    }
    // The view is null when the component is not ready or creation failed; setup carries on with a
    // null hosting controller, and the facial animation manager later finds no scene view and is
    // not made.
    if (!view)
        Log::write(QStringLiteral("❌ AvatarOverlayWindowController: the avatar view failed to load: ")
                   + component.errorString().trimmed());
    // Null as well if the view's root object is not a QQuickItem.
    m_hostingController = qobject_cast<QQuickItem *>(view);
    m_coordinator->setHostingController(m_hostingController);

    // Parented to the window's content item, so it is destroyed with the window; it is held
    // through a QPointer.
    m_sceneContainer = new AvatarSceneContainer(m_window->contentItem());
    m_sceneContainer->setAnchorModel(anchor);
    m_sceneContainer->setHostingController(m_hostingController);
    if (view) {
        // The view becomes the container's child and dies with it. The string-based connect is
        // resolved at run time against the view's meta-object; without such a signal Qt warns and
        // no connection is made.
        view->setParent(m_sceneContainer);
        connect(view, SIGNAL(hoverChanged(bool)), this, SLOT(viewHoverChanged(bool)));
    }
    // setupScene runs once control returns to the event loop; the QPointer skips the call if the
    // container was destroyed first.
    QPointer<AvatarSceneContainer> container = m_sceneContainer;
    QMetaObject::invokeMethod(
        m_sceneContainer,
        [container] {
            if (container)
                container->setupScene();
        },
        Qt::QueuedConnection);

    // Installs the window's event filter once and sets the first input region.
    installMouseMonitors();

    // Listening to isDraggingChanged as well means that when a drag ends, the window and input
    // region catch up with wherever the anchor now is.
    auto followAnchor = [this] {
        if (m_coordinator->anchorModel()->isDragging())
            return; // the drag moves the window itself
        layoutWindow();
        updateIgnoresMouseEvents();
    };
    m_cancellables << connect(anchor, &AvatarAnchorModel::positionChanged, this, followAnchor);
    m_cancellables << connect(anchor, &AvatarAnchorModel::sizeChanged, this, followAnchor);
    m_cancellables << connect(anchor, &AvatarAnchorModel::isDraggingChanged, this, followAnchor);
    // A second handler on sizeChanged, run after followAnchor. keepWindowOnScreen may move the
    // anchor, and that move reaches followAnchor again through positionChanged.
    m_cancellables << connect(anchor, &AvatarAnchorModel::sizeChanged, this, [this] {
        m_displaySettings->setHeight(m_coordinator->anchorModel()->size().height());
        keepWindowOnScreen();
        updateIgnoresMouseEvents();
    });

    // The helper works through the coordinator, which holds it only weakly; the destructor
    // unregisters it before it goes.
    m_animationStateHelper = std::make_unique<AnimationStateHelper>(m_coordinator.get());
    m_coordinator->setAnimationStateHelper(m_animationStateHelper.get());
    // The panel follows the anchor by itself; it hears of hover here and
    // comes to the front on a press on the avatar.
    if (m_makeControlsPanel)
        m_controlsWindowController = m_makeControlsPanel(*m_coordinator);
    connect(m_sceneContainer, &AvatarSceneContainer::hoverChanged, this, &AvatarOverlayWindowController::setAvatarHovered);
    connect(m_sceneContainer, &AvatarSceneContainer::mouseDown, this, [this] {
        if (m_controlsWindowController)
            m_controlsWindowController->orderFront();
    });
    // Marks that the next landing approach should play the landing animation, and widens the input
    // region to the whole window if the anchor already reports dragging.
    connect(m_sceneContainer, &AvatarSceneContainer::dragStarted, this, [this] {
        shouldPlayLandingAfterFloating = true;
        updateIgnoresMouseEvents();
        playStateAnimation(QStringLiteral("state_floating"));
    });
    connect(m_sceneContainer, &AvatarSceneContainer::dragEnded, this,
            &AvatarOverlayWindowController::updateIgnoresMouseEvents);

    m_workspaceObserver = std::make_unique<WorkspaceObserver>();
    // A workspace change starts a fall from rest unless the avatar is being dragged.
    connect(m_workspaceObserver.get(), &WorkspaceObserver::activeSpaceDidChange, this, [this] {
        if (!m_coordinator->anchorModel()->isDragging() && m_coordinator->physicsController())
            m_coordinator->physicsController()->startGravity();
    });

    // Acts only if the anchor is again at (0, 0). layoutWindow then gives the new container its
    // first position and size.
    placeInitially();
    layoutWindow();

    // Half a second gives the queued setupScene time to build the scene; with no scene by then, no
    // manager is made.
    MediaTimer::singleShot(facialManagerDelaySeconds, this, [this] { createFacialAnimationManager(); });
    EventBus::shared().observe(BusEvents::StartRandomIdleAnimations, this,
                               [this](const BusEvent &) { restartIdleAnimations(); });

    m_window->show();
}

// Screen watching is dropped in every case. Past the early return the controller was set up, so
// the helper, coordinator callbacks and connections exist.
AvatarOverlayWindowController::~AvatarOverlayWindowController()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_screenWatch))
        disconnect(connection);
    if (!m_window)
        return; // never set up: no screen came
    // The observer goes first so that a workspace change can no longer start a fall during
    // teardown.
    m_workspaceObserver.reset();
    for (const QMetaObject::Connection &connection : std::as_const(m_cancellables))
        disconnect(connection);
    m_cancellables.clear();
    if (m_window)
        m_window->removeEventFilter(this);
    // The callbacks capture this, so they are cleared before the controller goes.
    if (AvatarPhysicsController *physics = m_coordinator->physicsController()) {
        physics->onPhysicsComplete = nullptr;
        physics->onLandingApproach = nullptr;
        physics->onUpdateGravityCallback = nullptr;
    }
    // The anchor's position is saved while the anchor is still fully wired.
    m_coordinator->anchorModel()->savePosition();
    m_controlsWindowController.reset();
    m_animationStateHelper->stopRandomIdleAnimations();
    m_animationStateHelper->stopAutomaticBlink();
    m_coordinator->setAnimationStateHelper(nullptr);
    m_animationStateHelper.reset();
    // The window and the views in it go before the coordinator they use.
    m_window.reset();
}

void AvatarOverlayWindowController::showWindow()
{
    if (!m_window)
        return; // shown when a screen appears
    m_window->show();
    m_window->raise();
}

void AvatarOverlayWindowController::close()
{
    if (m_window)
        m_window->close();
}

// Example: visible frame x 0, width 1440, avatar width 200, margin 300 gives inset max(100, 150) =
// 150, so x = 1440 - 200 - 150 = 1090. Here y = visible.y() is the bottom line, because desktop y
// grows upward.
void AvatarOverlayWindowController::placeInitially()
{
    AvatarAnchorModel *anchor = m_coordinator->anchorModel();
    if (anchor->position() != QPointF(0, 0))
        return;
    // 100 points in from the right edge, or more where the window's margin
    // (half the width, for the taller avatars) needs it to stay on screen.
    const QRectF visible = DesktopGeometry::visibleFrame(*DesktopGeometry::mainScreen());
    // With a margin of 160 the half is 80, so the inset stays 100.
    const double inset = std::max(placementInset, anchor->margin() / 2);
    anchor->setPosition({visible.x() + visible.width() - anchor->size().width() - inset, visible.y()});
}

void AvatarOverlayWindowController::keepWindowOnScreen()
{
    AvatarAnchorModel *anchor = m_coordinator->anchorModel();
    // Uses the window's screen when there is one, else the main screen.
    QScreen *screen = m_window && m_window->screen() ? m_window->screen() : DesktopGeometry::mainScreen();
    if (anchor->isDragging() || !screen)
        return;
    // A taller avatar grows from its origin: keep the avatar inside the
    // visible frame and the window's margins within its sides.
    const QRectF visible = DesktopGeometry::visibleFrame(*screen);
    const double halfMargin = anchor->margin() / 2;
    // First keeps the whole avatar inside the visible frame, then keeps half the margin clear on
    // each side. Example: left 0, right 1440, width 200, half margin 150 clamps x into [150,
    // 1090]. When the frame is too narrow, std::max keeps the upper bound at least the lower, as
    // std::clamp requires, and x goes to left + half margin.
    QPointF position = AvatarPhysicsController::clampToVisibleFrame(visible, anchor->position(), anchor->size());
    position.setX(std::clamp(position.x(), visible.left() + halfMargin,
                             std::max(visible.left() + halfMargin, visible.right() - anchor->size().width() - halfMargin)));
    if (position != anchor->position())
        anchor->setPosition(position);
}

// The window's geometry is set only when it changes. The container sits at the avatar's top-left
// relative to the window: a frame at (1000, 50) and an avatar at (1150, 80) put it at (150, 30).
void AvatarOverlayWindowController::layoutWindow()
{
    if (!m_window || !m_sceneContainer)
        return;
    const AvatarAnchorModel *anchor = m_coordinator->anchorModel();
    const QRect frame = DesktopGeometry::toQtWindowFrame(anchor->windowFrame());
    if (frame != m_window->geometry())
        m_window->setGeometry(frame);
    const QRectF avatar = DesktopGeometry::toQt(anchor->avatarRect());
    m_sceneContainer->setPosition(avatar.topLeft() - QPointF(frame.topLeft()));
    m_sceneContainer->setSize(avatar.size());
}

void AvatarOverlayWindowController::updateIgnoresMouseEvents()
{
    if (!m_window || !m_sceneContainer)
        return;
    // During a drag the whole window takes input, so the pointer is not lost when it leaves the
    // avatar rectangle.
    if (m_coordinator->anchorModel()->isDragging()) {
        m_window->setInputRegion(QRect(QPoint(), m_window->size()));
        return;
    }
    const QRectF avatar(m_sceneContainer->position(), m_sceneContainer->size());
    m_window->setInputRegion(avatar.toAlignedRect());
}

bool AvatarOverlayWindowController::acceptsMouseAt(const QPointF &desktopPoint) const
{
    if (!m_window)
        return false;
    // Converts the desktop point to Qt global coordinates, then to window-local ones by
    // subtracting the window's position.
    return m_window->acceptsMouseAt(DesktopGeometry::toQt(desktopPoint) - QPointF(m_window->position()));
}

void AvatarOverlayWindowController::updateHoverState()
{
    const AvatarAnchorModel *anchor = m_coordinator->anchorModel();
    // Called on every gravity step and on mouse events; while dragged or falling the report is
    // forced false.
    if (anchor->isDragging() || anchor->isPhysicsActive()) {
        setAvatarHovered(false);
        return;
    }
    setAvatarHovered(anchor->avatarRect().contains(DesktopGeometry::mouseLocation()));
}

void AvatarOverlayWindowController::setAvatarHovered(bool hovered)
{
    // Only a real change emits the signal and reaches the panel.
    if (hovered == m_isAvatarHovered)
        return;
    m_isAvatarHovered = hovered;
    Q_EMIT isAvatarHoveredChanged();
    if (m_controlsWindowController)
        m_controlsWindowController->setAvatarHovered(hovered);
}

void AvatarOverlayWindowController::viewHoverChanged(bool hovering)
{
    setAvatarHovered(hovering);
}

void AvatarOverlayWindowController::installMouseMonitors()
{
    if (!m_mouseMonitorInstalled) {
        m_window->installEventFilter(this);
        m_mouseMonitorInstalled = true;
    }
    updateIgnoresMouseEvents();
}

bool AvatarOverlayWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get()) {
        const QEvent::Type type = event->type();
        // Only left or right presses and moves on the window refresh hover and the input region.
        const bool press = type == QEvent::MouseButtonPress
                           && (static_cast<QMouseEvent *>(event)->button() & (Qt::LeftButton | Qt::RightButton));
        if (press || type == QEvent::MouseMove) {
            updateHoverState();
            updateIgnoresMouseEvents();
        }
    }
    return QObject::eventFilter(watched, event); // nothing is swallowed
}

// Queued after a landing: the window and input region match the landed anchor, then the panel
// moves and updates its visibility.
void AvatarOverlayWindowController::physicsDidComplete()
{
    layoutWindow();
    updateIgnoresMouseEvents();
    if (m_controlsWindowController) {
        m_controlsWindowController->updatePosition();
        m_controlsWindowController->updateVisibility();
    }
}

void AvatarOverlayWindowController::landingDidApproach()
{
    // Only the first approach after a drag plays the landing animation. Clearing the flag means
    // falls started otherwise, such as by a workspace change, play none.
    if (!shouldPlayLandingAfterFloating)
        return;
    playStateAnimation(QStringLiteral("state_landing"));
    shouldPlayLandingAfterFloating = false;
}

void AvatarOverlayWindowController::createFacialAnimationManager()
{
    SceneView *view = AvatarOverlayCoordinator::findSceneView(m_hostingController);
    if (!view || !view->scene())
        return;
    // The manager is built on the scene's root node and set up before ownership passes to the
    // coordinator. `face` stays valid afterwards as the coordinator's child and is what the bus
    // post carries.
    auto manager = std::make_unique<FacialAnimationManager>(view->scene()->rootNode());
    manager->setup();
    FacialAnimationManager *face = manager.get();
    m_coordinator->setFacialAnimationManager(std::move(manager));
    Log::write(QStringLiteral("✅ FacialAnimationManager created and ready"));
    EventBus::shared().post(BusEvents::FacialAnimationManagerReady, face);
}

void AvatarOverlayWindowController::restartIdleAnimations()
{
    if (!m_animationStateHelper)
        return;
    // Each schedule is stopped before it is scheduled again.
    m_animationStateHelper->stopRandomIdleAnimations();
    m_animationStateHelper->scheduleNextRandomIdle();
    m_animationStateHelper->stopAutomaticBlink();
    m_animationStateHelper->scheduleAutomaticBlink();
}

void AvatarOverlayWindowController::playStateAnimation(const QString &tag)
{
    // Does nothing before setUp or once the helper is gone.
    if (m_animationStateHelper)
        m_animationStateHelper->playAnimation(tag);
}
