#include "SpeechAudioEngine.h"

#include "platform/AudioStream.h"
#include "platform/SoundServer.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <utility>

namespace {
std::optional<float> &testCaptureVolume()
{
    static std::optional<float> volume;
    return volume;
}

qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}
} // namespace

void SpeechAudioEngine::setCaptureVolumeForTesting(std::optional<float> volume)
{
    testCaptureVolume() = volume;
}

SpeechAudioEngine::SpeechAudioEngine(const std::optional<AudioDevice> &device)
    : m_device(device)
{
}

SpeechAudioEngine::~SpeechAudioEngine()
{
    stop();
}

void SpeechAudioEngine::installTap(qsizetype bufferSize, Tap tap)
{
    m_bufferSize = qMax<qsizetype>(bufferSize, 1);
    m_tap = std::move(tap);
}

void SpeechAudioEngine::removeTap()
{
    m_tap = nullptr;
}

bool SpeechAudioEngine::start(QString *error)
{
    if (m_stream)
        return true;
    if (m_device && m_device->isNull()) {
        if (error)
            *error = AudioStream::missingText(AudioStream::Direction::record);
        return false;
    }
    m_failed = false;
    m_pending.clear();
    m_volume = testCaptureVolume().value_or(1.0f);
    m_audioThread = std::make_unique<WorkerThread>(QStringLiteral("SpeechAudio"));
    m_stream = std::make_unique<AudioStream>(AudioStream::Direction::record);
    m_stream->setReader([this](const float *samples, qsizetype frames, int channelCount, int sampleRate) {
        deliver(samples, frames, channelCount, sampleRate);
    });
    QObject::connect(m_stream.get(), &AudioStream::opened, m_stream.get(), [this] { opened(); });
    QObject::connect(m_stream.get(), &AudioStream::failed, m_stream.get(), [this](const QString &reason) {
        if (m_watchdog) {
            reportFailure(reason);
            return;
        }
        // It never opened. The handler may end this engine.
        stop();
        if (const StartHandler handler = m_onStarted)
            handler(reason);
    });
    m_stream->open(m_device);
    return true;
}

void SpeechAudioEngine::opened()
{
    m_lastSoundAt = nowMs();
    // A device that goes away either ends the stream or just stops
    // delivering. The server also moves the stream of a default input that
    // goes away to another one (often a speaker's monitor, which is silent):
    // the device leaving the list of inputs is what says the microphone is
    // gone.
    m_watchdog = std::make_unique<QTimer>();
    QObject::connect(m_watchdog.get(), &QTimer::timeout, m_stream.get(), [this] {
        const AudioDevice device = m_stream->device();
        const QString name = AudioStream::nameOf(AudioStream::Direction::record, device);
        if (nowMs() - m_lastSoundAt >= stallLimit.count())
            reportFailure(name + QStringLiteral(" stopped delivering sound"));
        else if (SoundServer::isConnected() && !SoundServer::audioInputs().contains(device))
            reportFailure(name + QStringLiteral(" was disconnected"));
    });
    m_watchdog->start(stallLimit / 4);
    if (const StartHandler handler = m_onStarted)
        handler(QString());
}

void SpeechAudioEngine::stop()
{
    m_watchdog.reset();
    // No sound comes from the stream once it is closed; it goes once its
    // signal, which may have brought this stop, is done.
    AudioStream::discard(std::move(m_stream));
    // Lets the audio already handed over reach the tap.
    m_audioThread.reset();
}

bool SpeechAudioEngine::isStarting() const
{
    return m_stream && m_stream->state() == AudioStream::State::opening;
}

bool SpeechAudioEngine::isRunning() const
{
    return m_stream && m_stream->isOpen();
}

void SpeechAudioEngine::deliver(const float *samples, qsizetype frames, int channelCount, int sampleRate)
{
    if (frames <= 0)
        return;
    m_lastSoundAt = nowMs();
    if (m_volume == 0.0f)
        return;
    QByteArray bytes(reinterpret_cast<const char *>(samples), frames * channelCount * qsizetype(sizeof(float)));
    m_audioThread->post([this, bytes, channelCount, sampleRate] { capture(bytes, channelCount, sampleRate); });
}

void SpeechAudioEngine::reportFailure(const QString &reason)
{
    if (m_failed.exchange(true))
        return;
    if (m_watchdog)
        m_watchdog->stop();
    m_audioThread->post([this, reason] {
        if (m_onFailure)
            m_onFailure(reason);
    });
}

void SpeechAudioEngine::capture(const QByteArray &bytes, int channelCount, int sampleRate)
{
    if (channelCount <= 0 || m_failed)
        return;
    const qsizetype frameBytes = qsizetype(sizeof(float)) * channelCount;
    m_pending += bytes;
    const qsizetype bufferBytes = m_bufferSize * frameBytes;
    qsizetype offset = 0;
    while (m_pending.size() - offset >= bufferBytes) {
        auto *samples = reinterpret_cast<float *>(m_pending.data() + offset);
        if (m_volume != 1.0f) {
            for (qsizetype i = 0; i < m_bufferSize * channelCount; ++i)
                samples[i] *= m_volume;
        }
        const PcmBuffer buffer = PcmBuffer::fromInterleaved(samples, m_bufferSize, channelCount, sampleRate);
        offset += bufferBytes;
        if (m_tap)
            m_tap(buffer);
    }
    m_pending.remove(0, offset);
}
