#pragma once

#include <optional>

class QSettings;

// The synthesizer's speech rate as the user stores it under the per-user key
// "speechRate". The settings store shows it and the synthesizer speaks at it:
// both read it here, so the rate shown is the rate heard, also while nothing
// is stored.
class SpeechRate
{
public:
    static constexpr float defaultRate = 0.55f;

    // The current user's stored rate, when one is stored and above 0.
    static std::optional<float> stored(const QSettings &settings);
    // stored(), else defaultRate.
    static float current();
};
