/*
 * Maps a 0-to-1 rate onto words per minute.
 */
#include "SpeechUtterance.h"

#include <algorithm>
#include <cmath>

int SpeechUtterance::wordsPerMinute(float rate)
{
    constexpr float slowest = 80.0f;
    constexpr float normal = 175.0f;
    constexpr float fastest = 400.0f;
    // NaN or infinity falls back to 0.5.
    const float clamped = std::isfinite(rate) ? std::clamp(rate, 0.0f, 1.0f) : 0.5f;
    // For example, 0.25 gives 80 + 95 × 0.5 = 127.5, rounded to 128.
    const float words = clamped <= 0.5f ? slowest + (normal - slowest) * clamped / 0.5f
                                        : normal + (fastest - normal) * (clamped - 0.5f) / 0.5f;
    return int(std::lround(words));
}
