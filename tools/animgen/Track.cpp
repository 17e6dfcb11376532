/*
 * Evaluates a keyed scalar curve with cubic Hermite segments. key keeps the keys sorted by time,
 * and looping sets a period. slope gives each key's tangent: zero for Ease keys, and a Catmull-Rom
 * slope from the neighbours for Flow keys. at finds the pair of keys around the time and blends
 * them with those slopes. When looping, it wraps the time into the period and uses the last key to
 * first key pair across the seam.
 */
#include "tools/animgen/Track.h"

#include <algorithm>
#include <cmath>

Track &Track::key(float time, float value, Key kind)
{
    m_keys.push_back({time, value, kind});
    // The stable sort puts a later key at an equal time after the earlier one.
    std::stable_sort(m_keys.begin(), m_keys.end(), [](const Point &a, const Point &b) { return a.time < b.time; });
    return *this;
}

Track &Track::looping(float period)
{
    // A period of zero or less means the track does not loop.
    m_period = period;
    return *this;
}

float Track::slope(std::size_t i) const
{
    const Point &here = m_keys[i];
    // An Ease key gets a flat tangent, so the curve comes to rest on it.
    if (here.kind == Key::Ease || m_keys.size() < 2)
        return 0.0f;
    // Catmull-Rom slope from the neighbours (wrapping round a loop).
    const std::size_t n = m_keys.size();
    Point before, after;
    if (i > 0) {
        before = m_keys[i - 1];
    } else if (m_period > 0.0f) {
        before = m_keys[n - 1];
        before.time -= m_period;
        // With keys at 0 and 1 and a period of 1, the wrapped last key lands at 0, on this key.
        // The one before it is used instead. The check at 295 does the same forwards.
        if (before.time >= here.time - 1e-6f && n > 1) {
            before = m_keys[n - 2];
            before.time -= m_period;
        }
    } else {
        // The ends of a track that does not loop get flat tangents, even for Flow keys.
        return 0.0f;
    }
    if (i + 1 < n) {
        after = m_keys[i + 1];
    } else if (m_period > 0.0f) {
        after = m_keys[0];
        after.time += m_period;
        if (after.time <= here.time + 1e-6f && n > 1) {
            after = m_keys[1];
            after.time += m_period;
        }
    } else {
        return 0.0f;
    }
    return (after.value - before.value) / (after.time - before.time);
}

float Track::at(float time) const
{
    if (m_keys.empty())
        return 0.0f;
    if (m_keys.size() == 1)
        return m_keys[0].value;
    if (m_period > 0.0f)
        time = std::fmod(std::fmod(time, m_period) + m_period, m_period);
    // A track that does not loop holds its end values outside its key range.
    if (time <= m_keys.front().time && m_period <= 0.0f)
        return m_keys.front().value;
    if (time >= m_keys.back().time && m_period <= 0.0f)
        return m_keys.back().value;

    std::size_t i = 0;
    Point a, b;
    float slopeA, slopeB;
    if (time < m_keys.front().time || time >= m_keys.back().time) {
        // Between the last key and the first one of the next pass.
        a = m_keys.back();
        b = m_keys.front();
        b.time += m_period;
        if (time < m_keys.front().time)
            time += m_period;
        slopeA = slope(m_keys.size() - 1);
        slopeB = slope(0);
    } else {
        // A linear scan. It stops at the last pair, so b always exists.
        while (i + 2 < m_keys.size() && time >= m_keys[i + 1].time)
            ++i;
        a = m_keys[i];
        b = m_keys[i + 1];
        slopeA = slope(i);
        slopeB = slope(i + 1);
    }
    const float h = b.time - a.time;
    // Keys at the same time jump straight to the later value.
    if (h <= 1e-6f)
        return b.value;
    const float t = (time - a.time) / h;
    const float t2 = t * t, t3 = t2 * t;
    // Hermite basis. The slopes are in value per second, so they are multiplied by h because t
    // runs from 0 to 1.
    return (2 * t3 - 3 * t2 + 1) * a.value + (t3 - 2 * t2 + t) * h * slopeA + (-2 * t3 + 3 * t2) * b.value
        + (t3 - t2) * h * slopeB;
}
