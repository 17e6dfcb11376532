/*
 * The hold time is measured from the last accepted change on the media clock. Repeating the
 * current viseme returns at once and leaves the change time alone, so a long run of one viseme
 * still allows an immediate switch.
 */
#include "VisemeSmoother.h"

#include "platform/MediaClock.h"

VisemeSmoother::VisemeSmoother(Viseme initial, double minHoldTime)
    : m_lastViseme(initial)
    , m_lastChange(MediaClock::now())
    , m_minHoldTime(minHoldTime)
{
}

Viseme VisemeSmoother::smooth(Viseme viseme)
{
    if (viseme == m_lastViseme)
        return viseme;
    const double now = MediaClock::now();
    if (now - m_lastChange < m_minHoldTime)
        return m_lastViseme;
    m_lastViseme = viseme;
    m_lastChange = now;
    return viseme;
}
