#pragma once

#include "Viseme.h"

// Picks a viseme from the loudness of a buffer and the balance of its low,
// mid and high bands, with fixed rules; it yields sil, SS, PP, U, E, O or aa.
class VisemeClassifier
{
public:
    float silenceThreshold = 8e-5f;

    Viseme classify(float level, float low, float mid, float high) const;
};
