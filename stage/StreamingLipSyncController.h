#pragma once

#include "AudioLipSync.h"
#include "FFTAnalyzer.h"
#include "FacialAnimationManager.h"
#include "VisemeClassifier.h"
#include "VisemeSmoother.h"

#include <QPointer>

#include <atomic>

class PcmBuffer;

// Turns speech audio into mouth movement: for each PCM buffer it measures
// the loudness and the balance of three spectral bands of its first 512
// samples, picks a viseme, holds each new one for at least 0.05 s, derives a
// jaw opening, and hands the result to the facial manager's applyViseme on
// the main thread, one queued call per buffer in buffer order.
//
// processAudioBuffer() may run on any thread, but never on two at once
// (the smoother and the FFT buffers are its state).
class StreamingLipSyncController : public AudioLipSync
{
public:
    static constexpr int fftSize = 512;

    StreamingLipSyncController(FacialAnimationManager *facialManager, float inputGain);

    void processAudioBuffer(const PcmBuffer &buffer) override;
    // Closes the mouth: applyViseme(sil, 0, 0) after any call already queued.
    void reset() override;

    float inputGain() const { return m_inputGain.load(); }
    void setInputGain(float gain) { m_inputGain.store(gain); }
    FacialAnimationManager *facialManager() const { return m_facialManager; }
    const VisemeSmoother &smoother() const { return m_smoother; }

private:
    void show(Viseme viseme, float intensity, float jaw);

    // The manager is owned by the overlay; a buffer that arrives after it
    // went away changes nothing.
    QPointer<FacialAnimationManager> m_facialManager;
    FFTAnalyzer m_fft{fftSize};
    VisemeClassifier m_classifier;
    VisemeSmoother m_smoother;
    std::atomic<float> m_inputGain;
    std::vector<float> m_padded;
};
