/*
 * Tracks a player's local time from MediaClock readings taken at play, pause, speed change and
 * stop. From that it derives the sample time, blend weight, end state and crossed events that the
 * scene asks for each frame. Local time is m_baseLocal plus the clock time since m_startClock,
 * times speed; a pause freezes the clock at m_pausedAt, and resuming shifts m_startClock by the
 * paused span. play must come first: until then weight is 0 and hasEnded is true.
 */
#include "AnimationPlayer.h"

#include "private/AnimationBinding.h"

#include "platform/MediaClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A frame step that crosses more passes than this (a clip of a few
// milliseconds after a long stall) fires the events of the latest ones only.
constexpr double maxPassesPerStep = 1000.0;
} // namespace

std::shared_ptr<AnimationPlayer> AnimationPlayer::make(std::shared_ptr<const AnimationClip> clip)
{
    return std::make_shared<AnimationPlayer>(std::move(clip));
}

// A null clip is replaced by an empty one, so m_clip is never null and duration reads 0.
AnimationPlayer::AnimationPlayer(std::shared_ptr<const AnimationClip> clip)
    : m_clip(clip ? std::move(clip) : std::make_shared<AnimationClip>())
{
}

AnimationPlayer::~AnimationPlayer() = default;

double AnimationPlayer::duration() const
{
    return m_clip->duration();
}

void AnimationPlayer::setSpeed(double speed)
{
    // Rebases local time at this moment so the new speed applies only from here on. At local time
    // 2 s, switching from speed 1 to 2 keeps local time at 2 s, and it then grows 2 s per clock
    // second.
    if (m_playing) {
        const double now = MediaClock::now();
        m_baseLocal = localTime(now);
        m_startClock = m_paused ? m_pausedAt : now;
    }
    m_speed = speed;
}

void AnimationPlayer::setEvents(std::vector<Event> events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const Event &a, const Event &b) { return a.keyTime < b.keyTime; });
    m_events = std::move(events);
}

void AnimationPlayer::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    const double now = MediaClock::now();
    if (paused) {
        m_pausedAt = now;
    } else {
        // Moving the start later by the paused span leaves local time where it stopped;
        // m_pausedTotal does the same for the blend-in clock.
        m_startClock += now - m_pausedAt;
        m_pausedTotal += now - m_pausedAt;
    }
    m_paused = paused;
}

void AnimationPlayer::play()
{
    const double now = MediaClock::now();
    m_playing = true;
    m_stopping = false;
    m_playClock = now;
    m_startClock = now;
    m_pausedAt = now;
    m_pausedTotal = 0.0;
    m_baseLocal = m_timeOffset;
    m_eventCursor = m_timeOffset;
    m_cursorInclusive = true;
}

void AnimationPlayer::stop()
{
    m_playing = false;
    m_stopping = false;
}

void AnimationPlayer::stop(double blendOut)
{
    if (!m_playing)
        return;
    if (blendOut <= 0.0) {
        stop();
        return;
    }
    const double now = MediaClock::now();
    // A stop during a stop continues down from the weight reached.
    m_stopFrom = stopFactor(now);
    m_stopping = true;
    m_stopClock = now;
    m_stopDuration = blendOut;
}

double AnimationPlayer::localTime(double now) const
{
    const double clock = m_paused ? m_pausedAt : now;
    return m_baseLocal + (clock - m_startClock) * m_speed;
}

double AnimationPlayer::clockElapsed(double now) const
{
    const double clock = m_paused ? m_pausedAt : now;
    return clock - m_playClock - m_pausedTotal;
}

double AnimationPlayer::activeDuration() const
{
    const double passes = m_repeatCount > 0.0 ? m_repeatCount : 1.0;
    const double length = duration() * passes;
    return std::isfinite(length) ? length : std::numeric_limits<double>::infinity();
}

double AnimationPlayer::sampleTime(double now) const
{
    const double d = duration();
    if (d <= 0.0)
        return 0.0;
    const double t = localTime(now);
    const double end = activeDuration();
    if (t >= end) {
        const double r = std::fmod(end, d);
        // Past the active end, the pose at the end of the last pass is held. With duration 2 and
        // 2.5 passes, end is 5 and the sample time is 1; a whole number of passes samples at d,
        // not 0.
        return r == 0.0 ? d : r;
    }
    if (t <= 0.0)
        return 0.0;
    return std::fmod(t, d);
}

double AnimationPlayer::stopFactor(double now) const
{
    if (!m_stopping)
        return 1.0;
    if (stopRampDone(now))
        return 0.0;
    const double f = m_stopFrom * (1.0 - (now - m_stopClock) / m_stopDuration);
    return std::clamp(f, 0.0, 1.0);
}

bool AnimationPlayer::stopRampDone(double now) const
{
    // Compared on time, not on the factor, so rounding cannot keep a
    // finished ramp alive.
    return m_stopping && now - m_stopClock >= m_stopDuration - 1e-9;
}

double AnimationPlayer::weight(double now) const
{
    if (!m_playing)
        return 0.0;
    double w = 1.0;
    if (m_blendIn > 0.0)
        w = std::clamp(clockElapsed(now) / m_blendIn, 0.0, 1.0);
    const double end = activeDuration();
    if (std::isfinite(end) && !m_fillsForward) {
        const double remaining = end - localTime(now);
        // Past the natural end, a player without fillsForward weighs 0 even while a stop ramp is
        // still running.
        if (remaining <= 0.0)
            return 0.0;
        if (m_blendOut > 0.0)
            w *= std::clamp(remaining / m_blendOut, 0.0, 1.0);
    }
    return w * stopFactor(now);
}

bool AnimationPlayer::hasEnded(double now) const
{
    if (!m_playing)
        return true;
    if (stopRampDone(now))
        return true;
    return !m_fillsForward && localTime(now) >= activeDuration();
}

void AnimationPlayer::collectEvents(double now, std::vector<Callback> &fired)
{
    const double d = duration();
    if (!m_playing || m_stopping || m_events.empty() || d <= 1e-9 || m_speed <= 0.0)
        return;
    const double end = activeDuration();
    const double t1 = std::min(localTime(now), end);
    const double t0 = m_eventCursor;
    if (t1 < t0 || (t1 == t0 && !m_cursorInclusive))
        return;
    // Each pass is one duration of local time, and pass k's events sit at (k + keyTime) x d. With
    // d 2, a key time of 0.5 and the cursor moving from 0.5 to 4.5, passes 0 to 2 give times 1, 3
    // and 5; the events at 1 and 3 fire.
    double firstPass = std::max(0.0, std::floor(t0 / d));
    const double lastPass = std::floor(t1 / d);
    firstPass = std::max(firstPass, lastPass - maxPassesPerStep);
    for (double pass = firstPass; pass <= lastPass; pass += 1.0) {
        if (pass * d >= end)
            break;
        for (const Event &event : m_events) {
            const double at = (pass + event.keyTime) * d;
            const bool after = at > t0 || (m_cursorInclusive && at == t0);
            if (after && at <= t1 && at <= end && event.callback)
                fired.push_back(event.callback);
        }
    }
    // The cursor becomes exclusive so an event exactly at t1 does not fire again on the next
    // frame.
    m_eventCursor = t1;
    m_cursorInclusive = false;
}
