#pragma once

#include <QtGlobal>

#include <vector>

// Converts a stream of float samples from one rate to 16-bit samples at
// another by linear interpolation, carrying its position from one call to
// the next. Good enough for speech going to a recogniser (whose models
// listen below 8 kHz anyway).
class AudioResampler
{
public:
    AudioResampler(double inputRate, double outputRate);

    std::vector<qint16> process(const float *samples, qsizetype count);
    double inputRate() const { return m_inputRate; }

private:
    double m_inputRate;
    double m_step;          // input samples per output sample
    double m_position = 0;  // of the next output sample, relative to the
                            // first sample of the next call; -1 .. 0 means
                            // between m_previous and that sample
    float m_previous = 0.0f;
};
