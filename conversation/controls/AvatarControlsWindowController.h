#pragma once

#include "ControlsDependencies.h"

#include "platform/MediaTimer.h"
#include "stage/AnimationCategory.h"
#include "stage/AnimationConfig.h"
#include "stage/AvatarControlsPanel.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>

class AnimationsWindowController;
class AvatarOverlayCoordinator;
class ControlsPanelState;
class ControlsPanelVisibility;
class ControlsViewModel;
class ControlsWindow;
class FacialAnimationManager;
class FavoritesGridModel;
class GenderProvider;
class MessageListScroller;
class QQmlEngine;

// The controls panel of one desktop avatar session: a 300-point window at
// the avatar's feet hosting AvatarControlsView over one ControlsViewModel.
// It follows the avatar, takes its height from what the panel shows, shows
// while the avatar is hovered or anything goes on in the panel, hides
// 0.1 s after the last reason ends and at once while the avatar is dragged
// or falls. It joins the panel to the stage: the avatar's gender, chosen
// animations and emotions, the body and face states, the face for the lip
// sync, and the animations window. The overlay window controller makes it
// through a factory and keeps it for the session. Main thread only.
class AvatarControlsWindowController : public QObject, public AvatarControlsPanel
{
    Q_OBJECT

public:
    static constexpr double debounceSeconds = 0.03;

    // `engine` hosts the panel and the animations window (one of its own when
    // null); `openSettings` opens the settings window (the panel's voice
    // indicator asks for it).
    AvatarControlsWindowController(AvatarOverlayCoordinator *coordinator, QQmlEngine *engine,
                                   std::function<void()> openSettings = {},
                                   ControlsDependencies dependencies = ControlsDependencies::standard(),
                                   QObject *parent = nullptr);
    ~AvatarControlsWindowController() override;

    // AvatarControlsPanel
    void setAvatarHovered(bool hovered) override;
    void updatePosition() override;
    void updateVisibility() override;
    void orderFront() override;

    ControlsViewModel *viewModel() const { return m_viewModel.get(); }
    GenderProvider *genderProvider() const { return m_genderProvider.get(); }
    ControlsWindow *window() const { return m_window.get(); }
    ControlsPanelState *panelState() const { return m_panelState.get(); }
    ControlsPanelVisibility *visibility() const { return m_visibility.get(); }
    FavoritesGridModel *favoritesGrid() const { return m_favoritesGrid.get(); }
    AnimationsWindowController *animationsWindowController() const { return m_animationsWindowController.get(); }

    // Hovered, forced, typed text, messages, recording or preparing to.
    bool hasReasonToShow() const;
    double panelHeight() const;

private:
    void scheduleRelayout();
    void subscribe();
    void faceManagerReady(FacialAnimationManager *face);
    void openAnimationsWindow();
    void loadInitialMessagesIfNeeded();
    void playAnimation(const AnimationConfig &config, AnimationCategory category);
    void applyEmotion(const QString &id);

    QPointer<AvatarOverlayCoordinator> m_coordinator;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    QQmlEngine *m_engine;
    std::unique_ptr<ControlsViewModel> m_viewModel;
    std::unique_ptr<GenderProvider> m_genderProvider;
    std::unique_ptr<FavoritesGridModel> m_favoritesGrid;
    std::unique_ptr<ControlsPanelState> m_panelState;
    std::unique_ptr<MessageListScroller> m_scroller;
    std::unique_ptr<ControlsPanelVisibility> m_visibility;
    std::unique_ptr<ControlsWindow> m_window;
    std::unique_ptr<AnimationsWindowController> m_animationsWindowController;
    QList<QMetaObject::Connection> m_cancellables;
    QMetaObject::Connection m_initialMessagesObserver;
    MediaTimer m_relayout;
};
