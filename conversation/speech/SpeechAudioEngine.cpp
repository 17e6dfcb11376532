#include "SpeechAudioEngine.h"

#include "platform/SoundServer.h"

#include <QAudioSource>
#include <QMediaDevices>
#include <QTimer>

namespace {
std::optional<float> &testCaptureVolume()
{
    static std::optional<float> volume;
    return volume;
}

QAudioDevice chosenInput(const std::optional<QAudioDevice> &device)
{
    if (device)
        return *device;
    SoundServer::connectOnMainThread();
    return QMediaDevices::defaultAudioInput();
}
} // namespace

void SpeechAudioEngine::setCaptureVolumeForTesting(std::optional<float> volume)
{
    testCaptureVolume() = volume;
}

SpeechAudioEngine::SpeechAudioEngine(const std::optional<QAudioDevice> &device)
    : m_device(chosenInput(device))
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
    if (m_source)
        return true;
    // The stream lives on the main thread, as the sound server's connection
    // does: Qt releases a lost connection there, and a stream on another
    // thread could be inside the sound library at that moment.
    SoundServer::connectOnMainThread();
    if (m_device.isNull() || !m_format.isValid()) {
        if (error)
            *error = SoundServer::whyNoDevice(QStringLiteral("No audio input device is available"));
        return false;
    }
    auto source = std::make_unique<QAudioSource>(m_device, m_format);
    if (const std::optional<float> volume = testCaptureVolume())
        source->setVolume(*volume);
    QIODevice *input = source->start();
    if (!input || source->error() != QAudio::NoError) {
        const QString failure = SoundServer::openFailed(streamName(), source->error());
        SoundServer::close(std::move(source));
        if (error)
            *error = failure;
        return false;
    }
    m_source = std::move(source);
    m_failed = false;
    m_pending.clear();
    m_audioThread = std::make_unique<WorkerThread>(QStringLiteral("SpeechAudio"));
    QObject *context = m_source.get();
    // The source announces reads on a timer, with or without sound: only
    // sound counts as delivered.
    QObject::connect(input, &QIODevice::readyRead, context, [this, input] { deliver(input->readAll()); });
    QObject::connect(m_source.get(), &QAudioSource::stateChanged, context, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source->error() != QAudio::NoError)
            reportFailure(SoundServer::stopped(streamName(), m_source->error()));
    });
    // A device that goes away either stops the source with an error or just
    // stops delivering. PulseAudio also moves the stream of a source that
    // goes away to another one (often a speaker's monitor, which is silent):
    // the device leaving the list of inputs is what says the microphone is
    // gone. Qt does not announce changes of that list here, so it is looked
    // at.
    m_watchdog = std::make_unique<QTimer>();
    QObject::connect(m_watchdog.get(), &QTimer::timeout, context, [this, input] {
        // What waits is read first: a busy main thread is no silence.
        deliver(input->readAll());
        if (m_sinceAudio.elapsed() >= stallLimit.count())
            reportFailure(QStringLiteral("The audio input \"%1\" stopped delivering sound").arg(m_device.description()));
        else if (!QMediaDevices::audioInputs().contains(m_device))
            reportFailure(streamName() + QStringLiteral(" was disconnected"));
    });
    m_sinceAudio.start();
    m_watchdog->start(stallLimit / 4);
    return true;
}

void SpeechAudioEngine::stop()
{
    m_watchdog.reset();
    if (m_source)
        SoundServer::close(std::move(m_source));
    // Lets the audio already handed over reach the tap.
    m_audioThread.reset();
}

void SpeechAudioEngine::deliver(const QByteArray &bytes)
{
    if (bytes.isEmpty() || m_failed)
        return;
    m_sinceAudio.restart();
    m_audioThread->post([this, bytes] { capture(bytes); });
}

void SpeechAudioEngine::reportFailure(const QString &reason)
{
    if (m_failed)
        return;
    m_failed = true;
    if (m_watchdog)
        m_watchdog->stop();
    m_audioThread->post([this, reason] {
        if (m_onFailure)
            m_onFailure(reason);
    });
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
