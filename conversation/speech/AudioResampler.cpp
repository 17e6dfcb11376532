/*
 * Resamples by linear interpolation, carrying the fractional read position and the last input
 * sample across calls so that consecutive blocks join without a gap.
 */
#include "AudioResampler.h"

#include <algorithm>
#include <cmath>

AudioResampler::AudioResampler(double inputRate, double outputRate)
    : m_inputRate(inputRate)
    , m_step(inputRate > 0 && outputRate > 0 ? inputRate / outputRate : 1.0)
{
}

std::vector<qint16> AudioResampler::process(const float *samples, qsizetype count)
{
    std::vector<qint16> out;
    if (!samples || count <= 0)
        return out;
    out.reserve(std::size_t(double(count) / m_step) + 2);
    const auto sampleAt = [&](qsizetype index) { return index < 0 ? m_previous : samples[index]; };
    // Example: 48 kHz to 16 kHz gives a step of 3; with count 10 and position 0, the outputs read
    // indices 0, 3, 6 and 9, and the position left for the next call is 12 − 10 = 2.
    while (m_position <= double(count - 1)) {
        const auto index = qsizetype(std::floor(m_position));
        const double fraction = m_position - double(index);
        const double value = index + 1 < count
                                 ? sampleAt(index) + (sampleAt(index + 1) - sampleAt(index)) * fraction
                                 : sampleAt(index);
        // Clamping before scaling makes out-of-range input saturate at the qint16 limits.
        out.push_back(qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0)));
        m_position += m_step;
    }
    m_position -= double(count);
    m_previous = samples[count - 1];
    return out;
}
