#pragma once

#include "AnimationStateHelper.h"
#include "AvatarControlsPanel.h"
#include "AvatarDisplaySettings.h"
#include "AvatarOverlayCoordinator.h"
#include "AvatarSceneContainer.h"
#include "OverlayWindow.h"
#include "WorkspaceObserver.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <memory>
#include <optional>

class ActiveAvatarSource;
class QQmlEngine;

// The desktop avatar of one signed-in session: builds the overlay window
// around the anchor's rectangle, hosts the desktop avatar view in it, keeps
// the window on the anchor, lets clicks through everywhere but over the
// avatar, drags the avatar and lets it fall back to the bottom line, plays
// the floating and landing animations, makes a facial animation manager
// shortly after start and restarts the idle schedules when the scene asks.
// It owns the controls panel under the avatar, made by the factory it is
// given, and keeps it told of hover, falls and presses. The application
// delegate makes one per session and shows it.
class AvatarOverlayWindowController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAvatarHovered READ isAvatarHovered NOTIFY isAvatarHoveredChanged)

public:
    static constexpr double placementInset = 100.0; // points from the right edge
    static constexpr double facialManagerDelaySeconds = 0.5;

    // `engine` makes the avatar view (DesktopAvatarView.qml); it must outlive
    // the controller. Without a screen the window and everything in it wait
    // for one to appear (window() is nothing until then). Without a panel
    // factory there is no controls panel.
    AvatarOverlayWindowController(ActiveAvatarSource *avatarSource, QQmlEngine *engine,
                                  const AvatarControlsPanelFactory &makeControlsPanel = {}, QObject *parent = nullptr);
    ~AvatarOverlayWindowController() override;

    OverlayWindow *window() const { return m_window.get(); }
    void showWindow();
    void close();

    AvatarOverlayCoordinator *coordinator() const { return m_coordinator.get(); }
    AvatarSceneContainer *sceneContainer() const { return m_sceneContainer; }
    QQuickItem *hostingController() const { return m_hostingController; }
    AvatarDisplaySettings *displaySettings() const { return m_displaySettings.get(); }
    AnimationStateHelper *animationStateHelper() const { return m_animationStateHelper.get(); }
    AvatarControlsPanel *controlsWindowController() const { return m_controlsWindowController.get(); }

    // Recomputes which part of the window takes pointer input: all of it while
    // the avatar is dragged, else the avatar rectangle; the window's margin
    // always lets clicks through.
    void updateIgnoresMouseEvents();
    // Whether a click at this desktop point would reach the avatar.
    bool acceptsMouseAt(const QPointF &desktopPoint) const;

    // The hover report that the controls panel follows: false while dragged
    // or falling, else whether the pointer is over the avatar.
    bool isAvatarHovered() const { return m_isAvatarHovered; }
    void updateHoverState();

    bool shouldPlayLandingAfterFloating = false;

Q_SIGNALS:
    void isAvatarHoveredChanged();

private Q_SLOTS:
    // The avatar view's own hover detection.
    void viewHoverChanged(bool hovering);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUp();
    void placeInitially();
    void keepWindowOnScreen();
    void layoutWindow();
    void setAvatarHovered(bool hovered);
    void installMouseMonitors();
    void physicsDidComplete();
    void landingDidApproach();
    void createFacialAnimationManager();
    void restartIdleAnimations();
    void playStateAnimation(const QString &tag);

    std::unique_ptr<AvatarDisplaySettings> m_displaySettings;
    std::unique_ptr<AvatarOverlayCoordinator> m_coordinator;
    std::unique_ptr<OverlayWindow> m_window;
    QPointer<AvatarSceneContainer> m_sceneContainer;
    QPointer<QQuickItem> m_hostingController;
    std::unique_ptr<AnimationStateHelper> m_animationStateHelper;
    std::unique_ptr<AvatarControlsPanel> m_controlsWindowController;
    std::unique_ptr<WorkspaceObserver> m_workspaceObserver;
    QList<QMetaObject::Connection> m_cancellables;
    QPointer<ActiveAvatarSource> m_avatarSource;
    QQmlEngine *m_engine = nullptr;
    AvatarControlsPanelFactory m_makeControlsPanel;
    QList<QMetaObject::Connection> m_screenWatch;
    bool m_mouseMonitorInstalled = false;
    bool m_isAvatarHovered = false;
};
