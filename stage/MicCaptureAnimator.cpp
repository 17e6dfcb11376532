/*
 * Turns microphone loudness into two mouth weights. start() opens a recording AudioStream whose
 * reader passes each buffer as float bytes to captureOutput, and captureBuffer takes buffers from
 * other captures. Both reduce a buffer to an RMS level. follow() maps that level to open and smile
 * targets, moves the atomic smoothed values a quarter of the way towards them, and queues
 * applyWeights onto this object's thread, which writes them to the target meshes' morphers.
 */
#include "MicCaptureAnimator.h"

#include "platform/AudioStream.h"
#include "platform/Log.h"
#include "platform/PcmBuffer.h"
#include "scene/Morpher.h"
#include "scene/SceneNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

MicCaptureAnimator::MicCaptureAnimator(const std::shared_ptr<SceneNode> &sceneRoot, const AudioDevice &device,
                                       QObject *parent)
    : QObject(parent)
    , m_sceneRoot(sceneRoot)
    , m_device(device)
{
}

MicCaptureAnimator::~MicCaptureAnimator()
{
    // The reader and failure handlers capture this, so the stream is handed to stop before the
    // object goes.
    stop();
}

void MicCaptureAnimator::start()
{
    if (isCapturing())
        return;
    m_source = std::make_unique<AudioStream>(AudioStream::Direction::record);
    // On the sound server's thread.
    m_source->setReader([this](const float *samples, qsizetype frames, int channelCount, int) {
        captureOutput(QByteArrayView(reinterpret_cast<const char *>(samples),
                                     frames * channelCount * qsizetype(sizeof(float))),
                      true);
    });
    connect(m_source.get(), &AudioStream::failed, this, [this](const QString &reason) {
        Log::write(QStringLiteral("⚠️ MicCaptureAnimator: The microphone could not be read: ") + reason);
        stop();
    });
    // A null device becomes nullopt, which lets the stream pick the default input.
    m_source->open(m_device.isNull() ? std::nullopt : std::optional<AudioDevice>(m_device));
}

void MicCaptureAnimator::stop()
{
    AudioStream::discard(std::move(m_source));
}

float MicCaptureAnimator::rmsLevel(QByteArrayView bytes, bool isFloat)
{
    const auto sampleSize = isFloat ? sizeof(float) : sizeof(qint16);
    // A trailing partial sample is ignored: 7 bytes of 16-bit audio count as 3 samples.
    const auto count = std::size_t(bytes.size()) / sampleSize;
    if (count == 0)
        return 0.0f;
    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        float sample;
        if (isFloat) {
            std::memcpy(&sample, bytes.data() + i * sampleSize, sizeof sample);
        } else {
            qint16 value;
            std::memcpy(&value, bytes.data() + i * sampleSize, sizeof value);
            // 16-bit values are divided by 32767, so full scale is about ±1, as with float
            // samples.
            sample = float(value) / 32767.0f;
        }
        sum += sample * sample;
    }
    return std::sqrt(sum / float(count));
}

float MicCaptureAnimator::rmsLevel(const PcmBuffer &buffer)
{
    float sum = 0.0f;
    for (int channel = 0; channel < buffer.channelCount(); ++channel) {
        const float *samples = buffer.channel(channel);
        for (qsizetype i = 0; samples && i < buffer.frameCount(); ++i)
            sum += samples[i] * samples[i];
    }
    // The divisor counts every channel, including one with no samples pointer.
    const qsizetype count = buffer.frameCount() * buffer.channelCount();
    return count > 0 ? std::sqrt(sum / float(count)) : 0.0f;
}

void MicCaptureAnimator::captureOutput(QByteArrayView bytes, bool isFloat)
{
    follow(rmsLevel(bytes, isFloat));
}

void MicCaptureAnimator::captureBuffer(const PcmBuffer &buffer)
{
    follow(rmsLevel(buffer));
}

void MicCaptureAnimator::reset()
{
    m_smoothedOpen.store(0.0f);
    m_smoothedSmile.store(0.0f);
    // Writes at once rather than waiting for another buffer, which would not come after capture
    // has ended.
    applyWeights();
}

void MicCaptureAnimator::follow(float rms)
{
    // A gain of 120 maps quiet input into 0..1: rms 0.005 gives level 0.6, open 0.6 and smile 0.3;
    // rms 0.002 gives open 0.24 and no smile; at level 1 or more, open is 1 and smile is 0.9.
    const float level = rms * 120.0f;
    float open = 0.0f;
    float smile = 0.0f;
    if (level > 0.4f) {
        open = std::min(level, 1.0f);
        smile = (open - 0.4f) * 1.5f;
    } else if (level > 0.0f) {
        open = level;
    }
    // Only the capture side writes; the main thread reads.
    m_smoothedOpen.store(0.75f * m_smoothedOpen.load() + 0.25f * open);
    m_smoothedSmile.store(0.75f * m_smoothedSmile.load() + 0.25f * smile);
    // Queued with this as context, so applyWeights runs on this object's thread whichever thread
    // captured the sound. From rest, a first buffer with a target of 0.6 lifts the smoothed open
    // value to 0.15.
    QMetaObject::invokeMethod(this, [this] { applyWeights(); }, Qt::QueuedConnection);
}

void MicCaptureAnimator::applyWeights()
{
    const auto root = m_sceneRoot.lock();
    // The scene root is held weakly; once the scene is gone, no weights are written.
    if (!root)
        return;
    const float open = m_smoothedOpen.load();
    const float smile = m_smoothedSmile.load();
    for (const QString &name : targetMeshes()) {
        const auto node = root->childNamed(name);
        // Meshes missing from the scene or without a morpher are skipped, so an avatar lacking
        // teeth or eyes still gets its head weights.
        if (!node || !node->morpher())
            continue;
        node->morpher()->setWeight(QStringLiteral("mouthOpen"), open);
        node->morpher()->setWeight(QStringLiteral("mouthSmile"), smile);
    }
}
