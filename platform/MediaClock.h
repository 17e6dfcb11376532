#pragma once

#include <functional>

// The one monotonic clock (seconds) that animation, the face and lip sync
// share. Tests replace its source to step time without sleeping.
class MediaClock
{
public:
    static double now();

    // Replaces the time source; an empty function restores the real clock.
    static void setSourceForTesting(std::function<double()> source);
};

// A hand-driven time source for tests: installs itself while it lives.
class ManualMediaClock
{
public:
    explicit ManualMediaClock(double start = 1000.0);
    ~ManualMediaClock();
    ManualMediaClock(const ManualMediaClock &) = delete;
    ManualMediaClock &operator=(const ManualMediaClock &) = delete;

    double now() const { return m_now; }
    void advance(double seconds) { m_now += seconds; }
    void set(double seconds) { m_now = seconds; }

private:
    double m_now;
};
