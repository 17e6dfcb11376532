#pragma once

#include "AnimationCategory.h"
#include "AnimationConfig.h"
#include "AnimationManager.h"
#include "AvatarAnimationHost.h"

#include "platform/MediaTimer.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AnimationPlayer;
class Scene;
class SceneNode;

// The desktop avatar's body-animation player. It keeps the default idle
// "F_Standing_Idle_001" looping on "Armature" and returns to it after every
// other animation with 0.3 s blends; plays a random idle every 20 to 60 s
// and makes the face blink every 2 to 5 s; plays tagged state animations
// (drag and landing), catalogue configs for the controls panel and the
// dialog gestures, detecting each one's end with two animation events; and
// raises and restores the frame rate around played animations.
//
// Main thread only. Timers, delayed steps and animation events hold the
// helper weakly; none of them keeps it alive. Nothing runs until the owner
// calls scheduleNextRandomIdle() and scheduleAutomaticBlink().
class AnimationStateHelper : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void()>;

    static constexpr double blendDuration = 0.3;
    static constexpr double minIdleInterval = 20.0;
    static constexpr double maxIdleInterval = 60.0;

    explicit AnimationStateHelper(AvatarAnimationHost *coordinator, QObject *parent = nullptr);
    ~AnimationStateHelper() override;

    AvatarAnimationHost *coordinator() const { return m_coordinator; }

    // Random idles: arm the timer unless one plays / the off switch (timer
    // and flag; whatever plays stays current until the next start replaces
    // it).
    void scheduleNextRandomIdle();
    void stopRandomIdleAnimations();
    // Blinking: arm the blink timer / invalidate and clear it (this also
    // drops a pending re-arm of the blink chain).
    void scheduleAutomaticBlink();
    void stopAutomaticBlink();

    // Plays a state animation chosen by group tag ("state_floating" loops
    // until landing; "state_landing"), with the frame-rate boost and a face
    // reaction.
    void playAnimation(const QString &tag);

    // Loads the config's file onto the Armature and plays it with 0.3 s
    // blends, replacing the current animation. Without allowLoop it plays
    // once when its repeat count is for ever, and completion runs after its
    // end (at once when it cannot be played). With allowLoop it loops and
    // completion never runs.
    void applyAnimationConfig(const std::shared_ptr<Scene> &scene, AnimationCategory category, AvatarGender gender,
                              const AnimationConfig &config, const Completion &onStart, bool allowLoop,
                              Completion completion);
    // The completion for callers of applyAnimationConfig that want the
    // standard end: back to the default idle with timers restarted, then the
    // frame rate restored. Holds the helper weakly.
    Completion standardCompletion();

    void returnToDefaultIdle(bool restartTimers);
    void removeCurrentAnimation();
    void stopCurrentAnimation(bool resetFace);

    // True when a tagged animation starts, false on every return to the
    // default idle.
    void setOnAnimationStateChanged(std::function<void(bool)> callback)
    {
        m_onAnimationStateChanged = std::move(callback);
    }
    // Logs the call and calls onAnimationStateChanged when it is set; the
    // players of chosen animations (the controls panel, the animations
    // window) report their start through it too.
    void reportAnimationState(bool playing);

    double minBlinkInterval() const { return m_minBlinkInterval; }
    double maxBlinkInterval() const { return m_maxBlinkInterval; }
    // Finite bounds with minimum <= maximum; others are ignored.
    void setBlinkIntervals(double minimum, double maximum);

    // State, for the owner's decisions and for tests.
    bool isPlayingRandomAnimation() const { return m_isPlayingRandomAnimation; }
    const std::optional<QString> &currentRandomAnimationKey() const { return m_currentRandomAnimationKey; }
    const std::shared_ptr<AnimationPlayer> &currentRandomAnimationPlayer() const
    {
        return m_currentRandomAnimationPlayer;
    }
    const std::shared_ptr<AnimationPlayer> &currentDefaultAnimationPlayer() const
    {
        return m_currentDefaultAnimationPlayer;
    }
    const std::optional<QString> &currentPhysicsAnimationKey() const { return m_currentPhysicsAnimationKey; }
    bool hasRandomIdleTimer() const { return m_randomIdleTimer.isValid(); }
    bool hasAutomaticBlinkTimer() const { return m_automaticBlinkTimer.isValid(); }

private:
    std::shared_ptr<Scene> overlayScene() const;
    static std::shared_ptr<SceneNode> armatureOf(const std::shared_ptr<Scene> &scene);

    void playRandomIdle();
    void finishRandomIdle();
    void performAutomaticBlink();
    void completeAnimation();
    void handleAnimationStarted(const QString &tag);
    void removeFloatingAnimation();
    void finishCompletedAnimation(const QString &key, const std::weak_ptr<AnimationPlayer> &player,
                                  const Completion &completion);
    static void logPlayerInfo(const QString &key, const QString &source, const AnimationPlayer &player);

    QPointer<AvatarAnimationHost> m_coordinator;
    AnimationManager m_animationManager;
    MediaTimer m_randomIdleTimer;
    bool m_isPlayingRandomAnimation = false;
    std::shared_ptr<AnimationPlayer> m_currentRandomAnimationPlayer;
    std::optional<QString> m_currentRandomAnimationKey;
    std::shared_ptr<AnimationPlayer> m_currentDefaultAnimationPlayer;
    std::optional<QString> m_currentPhysicsAnimationKey;
    MediaTimer m_automaticBlinkTimer;
    double m_minBlinkInterval = 2.0;
    double m_maxBlinkInterval = 5.0;
    std::function<void(bool)> m_onAnimationStateChanged;
};
