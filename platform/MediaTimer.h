#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class ManualMediaClock;
struct MediaTimerEntry;

// A timer on the main thread, timed in seconds of the media clock. In the
// program it is a precise QTimer; while a ManualMediaTimers exists (tests) it
// fires when the test moves the manual clock past its due time, without
// sleeping. The callback runs only while its context object lives, so a
// timer never keeps its owner alive and never calls into a dead one.
class MediaTimer
{
public:
    MediaTimer();
    ~MediaTimer(); // invalidates
    MediaTimer(MediaTimer &&other) noexcept;
    MediaTimer &operator=(MediaTimer &&other) noexcept;
    MediaTimer(const MediaTimer &) = delete;
    MediaTimer &operator=(const MediaTimer &) = delete;

    // (Re)starts the timer: callback after `seconds`, then, when repeating,
    // every `seconds`. Restarting drops the earlier schedule. The callback
    // may invalidate, restart or destroy this timer.
    void start(double seconds, bool repeating, const QObject *context, std::function<void()> callback);
    void invalidate();
    // Scheduled and not invalidated; a one-shot timer stops being valid as
    // it fires.
    bool isValid() const;
    double interval() const;

    // A delayed task that nothing holds: callback once after `seconds`
    // while context lives.
    static void singleShot(double seconds, const QObject *context, std::function<void()> callback);

private:
    std::shared_ptr<MediaTimerEntry> m_entry;
};

// Drives every MediaTimer started while it exists from a ManualMediaClock:
// advance() moves the clock forward and fires each timer that falls due on
// the way, at its own due time, in time order (equal times in the order they
// were scheduled). Events posted to the main thread (queued calls) are
// delivered after each firing, as the event loop would. Main thread only;
// one at a time.
class ManualMediaTimers
{
public:
    explicit ManualMediaTimers(ManualMediaClock &clock);
    ~ManualMediaTimers();
    ManualMediaTimers(const ManualMediaTimers &) = delete;
    ManualMediaTimers &operator=(const ManualMediaTimers &) = delete;

    void advance(double seconds);
    void advanceTo(double time);
    // Fires what is due now and delivers posted events.
    void flush() { advance(0.0); }

    // Timers and delayed tasks still waiting.
    int pendingCount() const;
    std::optional<double> nextDueTime() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};
