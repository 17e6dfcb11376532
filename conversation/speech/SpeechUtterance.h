#pragma once

#include "SpeechVoice.h"

#include <QString>

#include <optional>

// One piece of text to speak, with how to speak it. Rates follow the usual
// 0 to 1 scale of speech settings: 0.5 is the engine's normal pace.
struct SpeechUtterance
{
    QString text;
    std::optional<SpeechVoice> voice; // nothing: the engine's default voice
    float rate = 0.5f;
    float pitchMultiplier = 1.0f;
    float volume = 1.0f;

    // The engine's pace for a rate: 80 words a minute at 0, 175 at 0.5, 400
    // at 1, straight lines between; rates outside 0 to 1 are clamped.
    static int wordsPerMinute(float rate);
};
