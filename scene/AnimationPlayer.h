#pragma once

#include "AnimationClip.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SceneNode;
struct AnimationBinding;

// Plays one clip on the node it is added to (SceneNode::addAnimationPlayer),
// blended over the players added before it.
//
// Time: the player reads MediaClock::now() when it is played, paused, re-timed
// or stopped, and the scene evaluates it at the clock time of each frame. Its
// local time is timeOffset + (now - play time) x speed, without paused spans.
// One pass lasts `duration`; the active length is duration x repeatCount
// (0 counts as 1 pass, fractions allowed, +inf or the largest double repeat
// for ever). Past the active length the player contributes nothing, unless
// fillsForward holds the last pose.
//
// Weight: min(1, elapsed / blendIn) x clamp((activeEnd - t) / blendOut, 0, 1)
// (the fade before a natural end; 1 when repeating for ever) x the ramp of a
// stop or removal from its weight at that moment to 0 over its blend-out.
// `elapsed` is clock time since play() without paused spans, so a player
// started at an offset or at speed 0 (scrubbing) still blends in.
//
// Events: each key time (a fraction of the duration) fires once per pass when
// the local time crosses it, in time order, also when one frame crosses
// several. A stopped or removed player fires no more events. The scene hands
// the callbacks to its caller after evaluating the frame, never during it.
class AnimationPlayer
{
public:
    using Callback = std::function<void()>;
    struct Event
    {
        double keyTime = 0.0; // 0..1 of the duration
        Callback callback;
    };

    static std::shared_ptr<AnimationPlayer> make(std::shared_ptr<const AnimationClip> clip);
    explicit AnimationPlayer(std::shared_ptr<const AnimationClip> clip);
    ~AnimationPlayer();
    AnimationPlayer(const AnimationPlayer &) = delete;
    AnimationPlayer &operator=(const AnimationPlayer &) = delete;

    const std::shared_ptr<const AnimationClip> &animation() const { return m_clip; }
    double duration() const;

    double speed() const { return m_speed; }
    void setSpeed(double speed); // a change while playing continues from the current time
    double repeatCount() const { return m_repeatCount; }
    void setRepeatCount(double count) { m_repeatCount = count; }
    double blendInDuration() const { return m_blendIn; }
    void setBlendInDuration(double seconds) { m_blendIn = seconds; }
    double blendOutDuration() const { return m_blendOut; }
    void setBlendOutDuration(double seconds) { m_blendOut = seconds; }
    // Kept for callers' diagnostics; both time bases are the view's clock.
    bool usesSceneTimeBase() const { return m_usesSceneTimeBase; }
    void setUsesSceneTimeBase(bool on) { m_usesSceneTimeBase = on; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool on) { m_removedOnCompletion = on; }
    bool fillsForward() const { return m_fillsForward; }
    void setFillsForward(bool on) { m_fillsForward = on; }
    // Where play() starts, in local seconds.
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double seconds) { m_timeOffset = seconds; }
    // Diagnostics only: callers print "n/a" while it is unset.
    std::optional<double> beginTime() const { return m_beginTime; }
    void setBeginTime(std::optional<double> seconds) { m_beginTime = seconds; }

    const std::vector<Event> &events() const { return m_events; }
    void setEvents(std::vector<Event> events);

    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);

    // Starts from timeOffset, with a fresh blend-in.
    void play();
    // Stops at once / fades the weight to 0 over blendOut seconds. The player
    // stays on its node.
    void stop();
    void stop(double blendOut);
    // Played and not stopped.
    bool isPlaying() const { return m_playing && !m_stopping; }

    // Evaluation at clock time `now` (what the scene does each frame).
    double localTime(double now) const;
    double activeDuration() const;
    // The time within the clip to sample: local time folded into one pass.
    double sampleTime(double now) const;
    double weight(double now) const;
    // Contributes nothing any more: never played, stopped, past its active
    // length without fillsForward.
    bool hasEnded(double now) const;
    // Appends the callbacks of the key times crossed since the last call.
    void collectEvents(double now, std::vector<Callback> &fired);

private:
    friend class SceneNode;
    friend class SceneAnimator;

    double clockElapsed(double now) const;
    double stopFactor(double now) const;
    bool stopRampDone(double now) const;

    std::shared_ptr<const AnimationClip> m_clip;
    double m_speed = 1.0;
    double m_repeatCount = 0.0;
    double m_blendIn = 0.0;
    double m_blendOut = 0.0;
    bool m_usesSceneTimeBase = false;
    bool m_removedOnCompletion = false;
    bool m_fillsForward = false;
    double m_timeOffset = 0.0;
    std::optional<double> m_beginTime;
    std::vector<Event> m_events;

    bool m_playing = false;
    bool m_paused = false;
    double m_playClock = 0.0;   // clock time of play()
    double m_startClock = 0.0;  // clock time at which local time was m_baseLocal
    double m_baseLocal = 0.0;
    double m_pausedAt = 0.0;
    double m_pausedTotal = 0.0; // paused clock time since play()

    bool m_stopping = false;
    double m_stopClock = 0.0;
    double m_stopDuration = 0.0;
    double m_stopFrom = 1.0;    // stop ramp's starting factor

    double m_eventCursor = 0.0; // local time up to which events fired
    bool m_cursorInclusive = true;

    // Set while the player is on a node.
    SceneNode *m_holder = nullptr;
    std::unique_ptr<AnimationBinding> m_binding;
};
