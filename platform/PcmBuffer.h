#pragma once

#include <QList>
#include <QtGlobal>

// A piece of PCM audio as speech synthesis and the microphone hand it on:
// 32-bit float samples stored channel after channel (planar), with the
// sample rate, channel count and frame count. Copies share the samples.
class PcmBuffer
{
public:
    PcmBuffer() = default;
    // `planarSamples` holds channelCount x frames values, channel 0 first.
    PcmBuffer(double sampleRate, int channelCount, QList<float> planarSamples);

    // Interleaved float frames (what audio devices deliver).
    static PcmBuffer fromInterleaved(const float *samples, qsizetype frameCount, int channelCount, double sampleRate);
    // Interleaved signed 16-bit frames, scaled to -1 .. 1 (divided by 32768).
    static PcmBuffer fromInt16(const qint16 *samples, qsizetype frameCount, int channelCount, double sampleRate);

    double sampleRate() const { return m_sampleRate; }
    int channelCount() const { return m_channelCount; }
    qsizetype frameCount() const { return m_frameCount; }
    // Whether the buffer holds any samples at all.
    bool hasSamples() const { return m_frameCount > 0 && m_channelCount > 0; }
    // The frames of one channel, or nullptr when there is no such channel.
    const float *channel(int index) const;

private:
    double m_sampleRate = 0.0;
    int m_channelCount = 0;
    qsizetype m_frameCount = 0;
    QList<float> m_samples;
};
