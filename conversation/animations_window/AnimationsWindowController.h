#pragma once

#include "AnimationsViewModel.h"
#include "AnimationsWindow.h"

#include "stage/AnimationCategory.h"
#include "stage/AnimationConfig.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

class AnimationStateHelper;
class AvatarOverlayCoordinator;
class GenderProvider;
class QQmlEngine;

// The animations window of one desktop avatar session: a grid of the
// avatar's body animations by category and of the face's emotions, where a
// click plays the animation on the avatar or applies the emotion and a star
// marks a favourite. Made (hidden) by the controls window on the first
// "OpenAnimationsWindow" and kept for its life; closing the window only
// hides it and resets the face to neutral. Main thread only.
class AnimationsWindowController : public QObject
{
    Q_OBJECT

public:
    // The window's content uses `engine` (one of its own when null). The
    // gender provider must outlive the controller (its owner holds both).
    AnimationsWindowController(AvatarOverlayCoordinator *coordinator, GenderProvider *genderProvider,
                               QQmlEngine *engine = nullptr, QObject *parent = nullptr);
    ~AnimationsWindowController() override;

    AnimationsWindow *window() const { return m_window.get(); }
    AnimationsViewModel *viewModel() const { return m_viewModel.get(); }
    // Shown in front, with the keyboard.
    void showWindow();

    // Plays a chosen animation on the coordinator's body-animation player;
    // a warning when there is none.
    void playAnimation(const AnimationConfig &config, AnimationCategory category, AvatarGender gender);
    // The play routine of chosen animations, shared with the controls panel:
    // idles and blinking stop, the frame rate rises, the start is reported
    // and the config plays once, then the avatar returns to its idle.
    static void playAnimation(AnimationStateHelper &helper, const AnimationConfig &config, AnimationCategory category,
                              AvatarGender gender);

    // 60 % of the visible frame's width and 50 % of its height, at least
    // 800 x 600; a 1920 x 1080 frame stands in when there is no screen.
    static QSizeF windowSize(const std::optional<QRectF> &visibleFrame);

private:
    void applyEmotion(const QString &id);
    void windowWillClose();

    QPointer<AvatarOverlayCoordinator> m_coordinator;
    QPointer<GenderProvider> m_genderProvider;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    std::unique_ptr<AnimationsViewModel> m_viewModel;
    std::unique_ptr<AnimationsWindow> m_window;
};
