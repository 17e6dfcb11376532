#include "SpeechAudioEngine.h"

#include <QAudioSource>
#include <QMediaDevices>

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
    m_audioThread = std::make_unique<WorkerThread>(QStringLiteral("SpeechAudio"));
    QObject *context = m_audioThread->context();
    QString failure;
    const std::optional<float> volume = testCaptureVolume();
    m_audioThread->run([this, context, &failure, volume] {
        auto *source = new QAudioSource(m_device, m_format, context);
        if (volume)
            source->setVolume(*volume);
        QIODevice *input = source->start();
        if (!input || source->error() != QAudio::NoError) {
            failure = QStringLiteral("The audio input \"%1\" could not be opened (error %2)")
                          .arg(m_device.description())
                          .arg(int(source->error()));
            return;
        }
        QObject::connect(input, &QIODevice::readyRead, context, [this, input] { capture(input->readAll()); });
        QObject::connect(source, &QAudioSource::stateChanged, context, [this, source](QAudio::State state) {
            if (state != QAudio::StoppedState || source->error() == QAudio::NoError || !m_onFailure)
                return;
            m_onFailure(QStringLiteral("The audio input \"%1\" stopped (error %2)")
                            .arg(m_device.description())
                            .arg(int(source->error())));
        });
    });
    if (!failure.isEmpty()) {
        stop();
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

void SpeechAudioEngine::stop()
{
    if (!m_audioThread)
        return;
    // The source is stopped before it is deleted with the thread: deleted
    // while still active, it handles a read it had queued after closing its
    // stream, which aborts inside PulseAudio.
    QObject *context = m_audioThread->context();
    m_audioThread->run([context] {
        for (QAudioSource *source : context->findChildren<QAudioSource *>())
            source->stop();
    });
    m_audioThread.reset();
}

void SpeechAudioEngine::capture(const QByteArray &bytes)
{
    const int channels = m_format.channelCount();
    const qsizetype frameBytes = qsizetype(sizeof(float)) * channels;
    if (channels <= 0 || bytes.isEmpty())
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
