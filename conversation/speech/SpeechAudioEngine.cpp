#include "SpeechAudioEngine.h"

#include "platform/SoundServer.h"

#include <QAudioSource>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTimer>

#include <memory>

namespace {
std::optional<float> &testCaptureVolume()
{
    static std::optional<float> volume;
    return volume;
}
} // namespace

void SpeechAudioEngine::setCaptureVolumeForTesting(std::optional<float> volume)
{
    testCaptureVolume() = volume;
}

SpeechAudioEngine::SpeechAudioEngine(const std::optional<QAudioDevice> &device)
    : m_device(device ? *device : QMediaDevices::defaultAudioInput())
{
    if (!m_device.isNull()) {
        m_format = m_device.preferredFormat();
        m_format.setSampleFormat(QAudioFormat::Float);
    }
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
    if (m_audioThread)
        return true;
    if (m_device.isNull() || !m_format.isValid()) {
        if (error)
            *error = QStringLiteral("No audio input device is available");
        return false;
    }
    m_pending.clear();
    m_failed = false;
    // The sound server's connection must not belong to the audio thread,
    // which ends with the recording.
    SoundServer::connectOnMainThread();
    m_audioThread = std::make_unique<WorkerThread>(QStringLiteral("SpeechAudio"));
    QObject *context = m_audioThread->context();
    std::optional<QAudio::Error> openError;
    const std::optional<float> volume = testCaptureVolume();
    m_audioThread->run([this, context, &openError, volume] {
        auto *source = new QAudioSource(m_device, m_format, context);
        if (volume)
            source->setVolume(*volume);
        QIODevice *input = source->start();
        if (!input || source->error() != QAudio::NoError) {
            openError = source->error();
            return;
        }
        // A device that goes away either stops the source with an error or
        // just stops delivering; each ends the recording.
        auto *watchdog = new QTimer(context);
        const auto sinceAudio = std::make_shared<QElapsedTimer>();
        // The source announces reads on a timer, with or without sound:
        // only sound counts as delivered.
        QObject::connect(input, &QIODevice::readyRead, context, [this, input, sinceAudio] {
            const QByteArray bytes = input->readAll();
            if (bytes.isEmpty())
                return;
            sinceAudio->restart();
            capture(bytes);
        });
        QObject::connect(source, &QAudioSource::stateChanged, context, [this, source](QAudio::State state) {
            if (state != QAudio::StoppedState || source->error() == QAudio::NoError)
                return;
            fail(SoundServer::stopped(streamName(), source->error()));
        });
        QObject::connect(watchdog, &QTimer::timeout, context, [this, sinceAudio] {
            if (sinceAudio->elapsed() >= stallLimit.count())
                fail(QStringLiteral("The audio input \"%1\" stopped delivering sound").arg(m_device.description()));
        });
        sinceAudio->start();
        watchdog->start(stallLimit / 4);
    });
    if (openError) {
        stop();
        const QString failure = SoundServer::openFailed(streamName(), *openError);
        if (error)
            *error = failure;
        return false;
    }
    // PulseAudio moves the stream of a source that goes away to another
    // one (often a speaker's monitor, which is silent): the device leaving
    // the list of inputs is what says the microphone is gone. Qt does not
    // announce changes of that list here, so it is looked at.
    m_deviceWatch = std::make_unique<QTimer>();
    QObject::connect(m_deviceWatch.get(), &QTimer::timeout, m_deviceWatch.get(), [this] {
        if (QMediaDevices::audioInputs().contains(m_device))
            return;
        m_deviceWatch->stop();
        m_audioThread->post([this, reason = streamName() + QStringLiteral(" was disconnected")] { fail(reason); });
    });
    m_deviceWatch->start(stallLimit / 4);
    return true;
}

void SpeechAudioEngine::stop()
{
    m_deviceWatch.reset();
    if (!m_audioThread)
        return;
    // The source is stopped before it is deleted with the thread: deleted
    // while still active, it handles a read it had queued after closing its
    // stream, which aborts inside PulseAudio.
    QObject *context = m_audioThread->context();
    m_audioThread->run([context] {
        for (QTimer *watchdog : context->findChildren<QTimer *>())
            watchdog->stop();
        for (QAudioSource *source : context->findChildren<QAudioSource *>())
            source->stop();
    });
    m_audioThread.reset();
}

void SpeechAudioEngine::fail(const QString &reason)
{
    if (m_failed)
        return;
    m_failed = true;
    if (m_onFailure)
        m_onFailure(reason);
}

QString SpeechAudioEngine::streamName() const
{
    return QStringLiteral("The audio input \"%1\"").arg(m_device.description());
}

void SpeechAudioEngine::capture(const QByteArray &bytes)
{
    const int channels = m_format.channelCount();
    const qsizetype frameBytes = qsizetype(sizeof(float)) * channels;
    if (channels <= 0)
        return;
    m_pending += bytes;
    const qsizetype bufferBytes = m_bufferSize * frameBytes;
    qsizetype offset = 0;
    while (m_pending.size() - offset >= bufferBytes) {
        const auto *samples = reinterpret_cast<const float *>(m_pending.constData() + offset);
        const PcmBuffer buffer = PcmBuffer::fromInterleaved(samples, m_bufferSize, channels, m_format.sampleRate());
        offset += bufferBytes;
        if (m_tap)
            m_tap(buffer);
    }
    m_pending.remove(0, offset);
}
