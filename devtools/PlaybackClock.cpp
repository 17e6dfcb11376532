/*
 * Drives a repeating timer that measures each tick against the last mark on the media clock, and
 * computes where a playhead lands after a step.
 */
#include "PlaybackClock.h"

#include "platform/MediaClock.h"

#include <cmath>

void PlaybackClock::start(const QObject *context, std::function<void(double elapsed)> tick, bool fromNow)
{
    m_timer.invalidate();
    if (fromNow)
        mark();
    m_timer.start(tickInterval, true, context, [this, tick = std::move(tick)] {
        const double seconds = elapsed();
        // Marks before calling tick, so the next tick measures from this one, and a mark() made
        // inside tick restarts the count.
        mark();
        tick(seconds);
    });
}

void PlaybackClock::stop()
{
    m_timer.invalidate();
    m_lastUpdate.reset();
}

void PlaybackClock::mark()
{
    m_lastUpdate = MediaClock::now();
}

double PlaybackClock::elapsed() const
{
    return m_lastUpdate ? MediaClock::now() - *m_lastUpdate : 0.0;
}

PlaybackClock::Step PlaybackClock::advance(double position, double elapsed, double duration, bool looping)
{
    const double next = position + elapsed;
    // For example, position 2.9 plus 0.2 on a 3.0 timeline gives about 0.1 when looping; when not
    // looping it ends at 3.0.
    if (looping)
        return {std::fmod(next, duration), false};
    if (next >= duration)
        return {duration, true};
    return {next, false};
}
