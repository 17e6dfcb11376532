#pragma once

#include "Viseme.h"

#include <vector>

class PcmBuffer;

// The measures the lip-sync analysis takes of one audio buffer.
namespace LipSyncFeatures {
struct Bands
{
    float low = 0.0f;  // 80 .. 500 Hz
    float mid = 0.0f;  // 500 .. 2000 Hz
    float high = 0.0f; // 2000 .. 8000 Hz
};

// Root mean square of channel 0; 0 for an empty buffer.
float rmsLevel(const PcmBuffer &buffer);
// Sums of the squared magnitudes in the three bands (half-open bin ranges,
// edges capped at the last bin).
Bands bandEnergies(const std::vector<float> &magnitudes, float sampleRate);
// How far a viseme opens the jaw (aa 1.0 ... PP 0); 0 for those not listed.
float visemeJawWeight(Viseme viseme);
// The jaw opening for an energy above the floor, never below 0.06.
float jawOpening(float jawEnergy, Viseme viseme);
} // namespace LipSyncFeatures
