#pragma once

#include "AvatarAnchorModel.h"
#include "AvatarAnimationHost.h"
#include "AvatarPhysicsController.h"

#include "core/AvatarGender.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class ActiveAvatarSource;
class AnimationStateHelper;
class AvatarCreatorSettings;
class FacialAnimationManager;
class SceneView;

// The hub of one desktop avatar session: owns the anchor and the gravity,
// keeps the facial animation manager in force, follows the settings store's
// avatar height and frame rate, and raises the frame rate while body
// animations play. Animation players reach the avatar's scene view and
// gender through it. Main thread only.
class AvatarOverlayCoordinator : public AvatarAnimationHost
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the overlay window controller")
    Q_PROPERTY(AvatarAnchorModel *anchorModel READ anchorModel CONSTANT)

public:
    static constexpr int playbackFramesPerSecond = 120;
    static constexpr int fallbackFramesPerSecond = 20;

    // Reads the library's settings store once: its maximum avatar height sizes
    // the anchor; later changes of that store's height and frame rate apply at
    // once. A store the library makes later (another user) is not followed.
    explicit AvatarOverlayCoordinator(ActiveAvatarSource *avatarSource, QObject *parent = nullptr);
    ~AvatarOverlayCoordinator() override;

    AvatarAnchorModel *anchorModel() const { return m_anchorModel; }
    ActiveAvatarSource *avatarSource() const;
    AvatarPhysicsController *physicsController() const { return m_physicsController.get(); }

    // The item tree that holds the avatar's scene view (the desktop avatar
    // view's root); held weakly.
    QQuickItem *hostingController() const { return m_hostingController; }
    void setHostingController(QQuickItem *item) { m_hostingController = item; }

    // The first scene view in the item's tree, depth-first: the item itself,
    // else each child's whole subtree in order.
    static SceneView *findSceneView(QQuickItem *item);
    // The scene view inside the hosting controller, or nothing.
    SceneView *sceneView() const;

    // The scene on show in the scene view, or nothing.
    std::shared_ptr<Scene> overlayScene() const override;

    // The face in force. The coordinator owns the latest one it is given (as
    // its QObject child) and lets the one before go once control returns to
    // the event loop.
    FacialAnimationManager *facialAnimationManager() const override;
    void setFacialAnimationManager(std::unique_ptr<FacialAnimationManager> manager);

    // The body-animation player of the session; held weakly.
    AnimationStateHelper *animationStateHelper() const;
    void setAnimationStateHelper(AnimationStateHelper *helper);

    // Sets the scene view's frame rate; answers the rate it had, or nothing
    // (and changes nothing) without a scene view.
    std::optional<int> updatePreferredFPS(int framesPerSecond);
    // 120 frames per second for a body animation, while the dynamic frame
    // rate is on; remembers the rate in force.
    Q_INVOKABLE void boostFPSForAnimation() override;
    // Back to the remembered rate, else the settings' minimum.
    Q_INVOKABLE void restoreFPS() override;
    std::optional<int> savedMinFPS() const { return m_savedMinFPS; }

    // The active avatar's gender; universal without library or active avatar.
    AvatarGender currentAvatarGender() const override;

    // Makes the gravity for the overlay window and starts a fall whenever the
    // anchor stops being dragged (at once, too: it is not dragged now).
    void setupPhysics(QWindow *window);

private:
    void applySettings();

    AvatarAnchorModel *m_anchorModel;
    QPointer<ActiveAvatarSource> m_avatarSource;
    QPointer<AvatarCreatorSettings> m_settings; // the store read at construction
    QPointer<QQuickItem> m_hostingController;
    QPointer<AnimationStateHelper> m_animationStateHelper;
    QPointer<FacialAnimationManager> m_facialAnimationManager; // a child
    std::unique_ptr<AvatarPhysicsController> m_physicsController;
    std::optional<int> m_savedMinFPS;
    // The last values seen from the settings store (duplicates are dropped).
    std::optional<double> m_lastHeight;
    std::optional<qint64> m_lastMinFrames;
    QMetaObject::Connection m_dragConnection;
};
