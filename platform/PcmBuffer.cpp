/*
 * Builds PcmBuffer values: the constructor derives the frame count from the sample count, and the
 * two factories turn interleaved device frames into planar floats through one shared template.
 */
#include "PcmBuffer.h"

PcmBuffer::PcmBuffer(double sampleRate, int channelCount, QList<float> planarSamples)
    : m_sampleRate(sampleRate)
    , m_channelCount(channelCount > 0 ? channelCount : 0)
    , m_frameCount(channelCount > 0 ? planarSamples.size() / channelCount : 0)
    , m_samples(std::move(planarSamples))
{
}

namespace {
// Interleaved frames to planar floats, each sample through `convert`.
template<typename Sample, typename Convert>
PcmBuffer deinterleave(const Sample *samples, qsizetype frameCount, int channelCount, double sampleRate,
                       Convert convert)
{
    if (!samples || frameCount <= 0 || channelCount <= 0)
        return PcmBuffer(sampleRate, qMax(channelCount, 0), {});
    QList<float> planar(frameCount * channelCount);
    for (int channel = 0; channel < channelCount; ++channel) {
        // Each channel's output starts at channel × frameCount; the input sample for frame f,
        // channel c sits at f × channelCount + c.
        float *out = planar.data() + channel * frameCount;
        for (qsizetype frame = 0; frame < frameCount; ++frame)
            out[frame] = convert(samples[frame * channelCount + channel]);
    }
    return PcmBuffer(sampleRate, channelCount, std::move(planar));
}
} // namespace

PcmBuffer PcmBuffer::fromInterleaved(const float *samples, qsizetype frameCount, int channelCount, double sampleRate)
{
    return deinterleave(samples, frameCount, channelCount, sampleRate, [](float sample) { return sample; });
}

PcmBuffer PcmBuffer::fromInt16(const qint16 *samples, qsizetype frameCount, int channelCount, double sampleRate)
{
    return deinterleave(samples, frameCount, channelCount, sampleRate,
                        [](qint16 sample) { return float(sample) / 32768.0f; });
}

const float *PcmBuffer::channel(int index) const
{
    if (index < 0 || index >= m_channelCount || m_frameCount == 0)
        return nullptr;
    return m_samples.constData() + index * m_frameCount;
}
