#pragma once

#include "platform/MediaTimer.h"

#include <functional>
#include <optional>

class QObject;

// The testers' playback clock: ticks 60 times a second on the media clock
// while it runs and hands each tick the seconds since the previous update,
// so a tick costs one subtraction. Main thread only.
class PlaybackClock
{
public:
    static constexpr double tickInterval = 1.0 / 60.0;

    struct Step
    {
        double position;
        // Not looping, and the end is reached: the position holds there.
        bool ended;
    };
    // Where a tick of `elapsed` seconds takes `position` on a timeline of
    // `duration` (> 0) seconds: wrapped round when looping, else held at the end.
    static Step advance(double position, double elapsed, double duration, bool looping);

    // (Re)starts the ticks; with fromNow the time counts from this moment,
    // else from the last update (set by mark()).
    void start(const QObject *context, std::function<void(double elapsed)> tick, bool fromNow = true);
    // No ticks, and no last update.
    void stop();
    // The last update is now (a seek).
    void mark();
    const std::optional<double> &lastUpdate() const { return m_lastUpdate; }
    // Seconds since the last update; 0 without one.
    double elapsed() const;

private:
    MediaTimer m_timer;
    std::optional<double> m_lastUpdate;
};
