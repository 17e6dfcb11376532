/*
 * Runs one PCM buffer through a fixed chain: RMS level scaled by the atomic input gain, a
 * 512-point FFT, three band energies, the classifier, the hold-time smoother and a jaw opening.
 * The result goes to the facial manager as a queued call. The smoother, the FFT and the padding
 * buffer are the per-call state. reset() sends the closed-mouth state through the same queue, so
 * it lands after any viseme already posted.
 */
#include "StreamingLipSyncController.h"

#include "DecimalText.h"
#include "LipSyncFeatures.h"

#include "platform/Log.h"
#include "platform/PcmBuffer.h"

#include <algorithm>
#include <cstring>

StreamingLipSyncController::StreamingLipSyncController(FacialAnimationManager *facialManager, float inputGain)
    : m_facialManager(facialManager)
    , m_smoother(Viseme::sil, 0.05)
    , m_inputGain(inputGain)
    , m_padded(std::size_t(fftSize), 0.0f)
{
}

void StreamingLipSyncController::processAudioBuffer(const PcmBuffer &buffer)
{
    const float *samples = buffer.channel(0);
    // A buffer with no first channel changes nothing, and the mouth keeps its last pose.
    if (!samples)
        return;
    // Read once, so the level and the logged gain agree even if setInputGain() runs on another
    // thread meanwhile.
    const float gain = m_inputGain.load();
    const float level = LipSyncFeatures::rmsLevel(buffer) * gain;
    // The jaw ignores levels below 0.01 and intensity saturates at 0.12: a level of 0.06 gives
    // jawEnergy 0.05 and intensity 0.5, and 0.2 gives intensity 1.
    const float jawEnergy = std::max(level - 0.01f, 0.0f);
    const float intensity = std::min(level / 0.12f, 1.0f);

    // Shorter buffers are padded with silence.
    const float *analysed = samples;
    if (buffer.frameCount() < fftSize) {
        // Cleared on each call, so the tail of a longer earlier buffer never leaks into a short
        // one.
        std::fill(m_padded.begin(), m_padded.end(), 0.0f);
        std::memcpy(m_padded.data(), samples, std::size_t(buffer.frameCount()) * sizeof(float));
        analysed = m_padded.data();
    }
    const std::vector<float> magnitudes = m_fft.analyze(analysed);
    const auto bands = LipSyncFeatures::bandEnergies(magnitudes, float(buffer.sampleRate()));
    const Viseme raw = m_classifier.classify(level, bands.low, bands.mid, bands.high);
    const Viseme shown = m_smoother.smooth(raw);
    const float jaw = LipSyncFeatures::jawOpening(jawEnergy, shown);
    Log::debug([&] {
        return QStringLiteral("-- processAudioBuffer: %1; jaw: %2; inputGain: %3")
            .arg(shown.rawValue(), decimalText(jaw), decimalText(gain));
    });
    show(shown, intensity, jaw);
}

void StreamingLipSyncController::reset()
{
    show(Viseme::sil, 0.0f, 0.0f);
}

void StreamingLipSyncController::show(Viseme viseme, float intensity, float jaw)
{
    // Copies the guarded pointer once, so the null check and the captured pointer see the same
    // object.
    FacialAnimationManager *face = m_facialManager;
    if (!face)
        return;
    // With the manager as the context object, the lambda runs in the manager's thread, so
    // applyViseme never runs on the audio thread.
    QMetaObject::invokeMethod(
        face, [face, viseme, intensity, jaw] { face->applyViseme(viseme, intensity, jaw); }, Qt::QueuedConnection);
}
