#pragma once

#include "Viseme.h"

// Holds each newly shown viseme for at least minHoldTime seconds of the
// media clock: a different viseme within that time is refused.
class VisemeSmoother
{
public:
    explicit VisemeSmoother(Viseme initial = Viseme::sil, double minHoldTime = 0.05);

    Viseme smooth(Viseme viseme);

    Viseme lastViseme() const { return m_lastViseme; }
    double lastChange() const { return m_lastChange; }
    double minHoldTime() const { return m_minHoldTime; }

private:
    Viseme m_lastViseme;
    double m_lastChange;
    double m_minHoldTime;
};
