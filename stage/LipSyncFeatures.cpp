/*
 * Computes the measures lip sync takes from audio: a level, three band sums of a spectrum, and a
 * jaw opening from energy and viseme.
 */
#include "LipSyncFeatures.h"

#include "platform/PcmBuffer.h"

#include <algorithm>
#include <cmath>

float LipSyncFeatures::rmsLevel(const PcmBuffer &buffer)
{
    const float *samples = buffer.channel(0);
    const qsizetype count = buffer.frameCount();
    // A null first channel or no frames gives 0 rather than a division by zero.
    if (!samples || count == 0)
        return 0.0f;
    float sum = 0.0f;
    for (qsizetype i = 0; i < count; ++i)
        sum += samples[i] * samples[i];
    return std::sqrt(sum / float(count));
}

LipSyncFeatures::Bands LipSyncFeatures::bandEnergies(const std::vector<float> &magnitudes, float sampleRate)
{
    const auto count = int(magnitudes.size());
    if (count == 0 || !(sampleRate > 0.0f))
        return {};
    // The magnitudes are taken to span 0 Hz to half the sample rate: at 48000 Hz with 512 bins a
    // bin is 46.875 Hz wide, so the edges fall at bins 1, 10, 42 and 170. Each band adds the
    // magnitudes as given, without squaring them.
    const float binWidth = sampleRate / (2.0f * float(count));
    const auto index = [&](float frequency) { return std::min(int(frequency / binWidth), count - 1); };
    const auto sum = [&](int from, int to) {
        float total = 0.0f;
        for (int i = from; i < to; ++i)
            total += magnitudes[std::size_t(i)];
        return total;
    };
    const int i80 = index(80.0f);
    const int i500 = index(500.0f);
    const int i2000 = index(2000.0f);
    const int i8000 = index(8000.0f);
    return {sum(i80, i500), sum(i500, i2000), sum(i2000, i8000)};
}

float LipSyncFeatures::visemeJawWeight(Viseme viseme)
{
    switch (viseme) {
    case Viseme::aa:
        return 1.0f;
    case Viseme::E:
        return 0.6f;
    case Viseme::I:
        return 0.4f;
    case Viseme::O:
        return 0.8f;
    case Viseme::U:
        return 0.5f;
    case Viseme::SS:
    case Viseme::FF:
    case Viseme::TH:
        return 0.1f;
    default:
        return 0.0f;
    }
}

float LipSyncFeatures::jawOpening(float jawEnergy, Viseme viseme)
{
    // Smoothstep of the energy up to 0.15: an energy of 0.075 gives t 0.5 and a curve value of
    // 0.5, and adding 0.14 for aa makes 0.64. Silence with an unlisted viseme is raised to 0.06.
    const float t = std::min(jawEnergy / 0.15f, 1.0f);
    const float jaw = t * t * (3.0f - 2.0f * t) + 0.14f * visemeJawWeight(viseme);
    return std::max(jaw, 0.06f);
}
