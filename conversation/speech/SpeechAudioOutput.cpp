#include "SpeechAudioOutput.h"

#include "platform/Log.h"
#include "platform/MediaClock.h"

#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
constexpr int pumpIntervalMs = 20;

QByteArray int16Samples(const PcmBuffer &buffer)
{
    const float *samples = buffer.channel(0);
    QByteArray bytes(buffer.frameCount() * qsizetype(sizeof(qint16)), Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(bytes.data());
    for (qsizetype i = 0; i < buffer.frameCount(); ++i)
        out[i] = qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return bytes;
}

void warnSilentOnce()
{
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true))
        Log::write(QStringLiteral("⚠️ SpeechAudioOutput: No audio output could be opened; speech plays silently"));
}
} // namespace

SpeechAudioOutput::SpeechAudioOutput(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
    m_pumpTimer.setInterval(pumpIntervalMs);
    connect(&m_pumpTimer, &QTimer::timeout, this, &SpeechAudioOutput::pump);
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &SpeechAudioOutput::complete);
}

SpeechAudioOutput::~SpeechAudioOutput()
{
    closeSink();
}

void SpeechAudioOutput::begin()
{
    stop();
    m_active = true;
    m_inputEnded = false;
    m_useTimer = m_mode == Mode::timed;
    m_startTime = MediaClock::now();
    m_duration = 0.0;
}

void SpeechAudioOutput::append(const PcmBuffer &buffer)
{
    if (!m_active || m_inputEnded || !buffer.hasSamples() || buffer.sampleRate() <= 0)
        return;
    m_duration += double(buffer.frameCount()) / buffer.sampleRate();
    if (m_useTimer)
        return;
    if (!m_sink && !openSink(buffer.sampleRate())) {
        warnSilentOnce();
        m_useTimer = true;
        return;
    }
    m_pending += int16Samples(buffer);
    pump();
}

void SpeechAudioOutput::endOfInput()
{
    if (!m_active || m_inputEnded)
        return;
    m_inputEnded = true;
    if (m_useTimer || !m_sink) {
        m_useTimer = true;
        scheduleTimedEnd();
        return;
    }
    pump();
    if (m_pending.isEmpty() && m_sink->state() == QAudio::IdleState) {
        complete(); // it ran dry before the end was known
        return;
    }
    // Should the sink never report that it ran dry, the stream still ends
    // shortly after its audio.
    const double heard = double(m_sink->processedUSecs()) / 1e6;
    m_watchdog.start(int(std::max(0.0, m_duration - heard) * 1000.0) + 1000);
}

void SpeechAudioOutput::stop()
{
    m_active = false;
    m_inputEnded = false;
    m_endTimer.invalidate();
    m_watchdog.stop();
    closeSink();
}

bool SpeechAudioOutput::openSink(double sampleRate)
{
    const QAudioDevice device = m_device.isNull() ? QMediaDevices::defaultAudioOutput() : m_device;
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(int(sampleRate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    auto sink = std::make_unique<QAudioSink>(device, format);
    QIODevice *input = sink->start();
    if (!input || sink->error() != QAudio::NoError)
        return false;
    m_sink = std::move(sink);
    m_sinkInput = input;
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState) {
            finishIfDrained();
        } else if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError && m_active) {
            // The device went away mid-stream: the rest plays silently.
            warnSilentOnce();
            m_watchdog.stop();
            closeSink();
            m_useTimer = true;
            if (m_inputEnded)
                scheduleTimedEnd();
        }
    });
    return true;
}

void SpeechAudioOutput::closeSink()
{
    m_pumpTimer.stop();
    m_pending.clear();
    m_sinkInput = nullptr;
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink.reset();
    }
}

void SpeechAudioOutput::pump()
{
    if (!m_sink || !m_sinkInput)
        return;
    const qsizetype free = std::min<qsizetype>(m_sink->bytesFree(), m_pending.size()) & ~qsizetype(1);
    if (free > 0) {
        const qint64 written = m_sinkInput->write(m_pending.constData(), free);
        if (written > 0)
            m_pending.remove(0, written & ~qint64(1));
    }
    if (m_pending.isEmpty())
        m_pumpTimer.stop();
    else if (!m_pumpTimer.isActive())
        m_pumpTimer.start();
}

void SpeechAudioOutput::finishIfDrained()
{
    if (m_active && m_inputEnded && !m_useTimer && m_pending.isEmpty())
        complete();
}

void SpeechAudioOutput::scheduleTimedEnd()
{
    const double remaining = std::max(0.0, m_startTime + m_duration - MediaClock::now());
    m_endTimer.start(remaining, false, this, [this] { complete(); });
}

void SpeechAudioOutput::complete()
{
    if (!m_active)
        return;
    stop();
    Q_EMIT finished();
}
