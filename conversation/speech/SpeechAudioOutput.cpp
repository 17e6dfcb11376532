#include "SpeechAudioOutput.h"

#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/SoundServer.h"

#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

namespace {
constexpr int pumpIntervalMs = 20;
constexpr int drainCheckIntervalMs = 250;
// A sink whose clock has not moved for this long has stopped playing.
constexpr qint64 stalledSinkMs = 3000;
// The sink's clock can stall and jump, so its position is looked at at
// least this often while buffers wait for it (well within a 60 Hz frame).
constexpr double sinkPollInterval = 0.005;
constexpr double sinkMinimumWait = 0.001;

// The speech's own float samples go to the sink as they are: converted
// once, from the engine's 16-bit ones.
QByteArray samplesOf(const PcmBuffer &buffer)
{
    return QByteArray(reinterpret_cast<const char *>(buffer.channel(0)), buffer.frameCount() * qsizetype(sizeof(float)));
}
} // namespace

SpeechAudioOutput::SpeechAudioOutput(Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
    m_pumpTimer.setInterval(pumpIntervalMs);
    connect(&m_pumpTimer, &QTimer::timeout, this, &SpeechAudioOutput::pump);
    m_drainCheck.setInterval(drainCheckIntervalMs);
    connect(&m_drainCheck, &QTimer::timeout, this, &SpeechAudioOutput::checkDrained);
}

SpeechAudioOutput::~SpeechAudioOutput()
{
    closeSink();
}

void SpeechAudioOutput::setPlaybackTap(std::function<void(const PcmBuffer &)> tap)
{
    m_tap = std::move(tap);
    if (!m_tap) {
        m_tapped.clear();
        m_paceTimer.invalidate();
    }
}

void SpeechAudioOutput::begin()
{
    stop();
    m_active = true;
    m_started = false;
    m_inputEnded = false;
    m_useTimer = m_mode == Mode::timed;
    m_duration = 0.0;
    m_framesWritten = 0;
}

void SpeechAudioOutput::append(const PcmBuffer &buffer)
{
    if (!m_active || m_inputEnded || !buffer.hasSamples() || buffer.sampleRate() <= 0)
        return;
    if (!m_started) {
        // A stream starts playing when its first audio arrives.
        m_started = true;
        m_startTime = MediaClock::now();
        if (!m_useTimer && openSink(buffer.sampleRate()))
            setDeviceError(QString());
    }
    const double start = m_duration;
    m_duration += double(buffer.frameCount()) / buffer.sampleRate();
    if (m_useTimer) {
        m_framesWritten += buffer.frameCount();
    } else {
        m_pending += samplesOf(buffer);
        pump();
    }
    if (m_tap) {
        m_tapped.append({start, buffer});
        if (!m_paceTimer.isValid())
            pace();
    }
}

void SpeechAudioOutput::endOfInput()
{
    if (!m_active || m_inputEnded)
        return;
    m_inputEnded = true;
    if (m_useTimer || !m_sink) {
        m_useTimer = true;
        if (!m_started) {
            // Nothing to hear (nothing rendered): over at once.
            m_started = true;
            m_startTime = MediaClock::now();
        }
        scheduleTimedEnd();
        return;
    }
    pump();
    m_lastHeard = playbackPosition();
    m_sinceProgress.start();
    m_drainCheck.start();
    checkDrained();
}

void SpeechAudioOutput::stop()
{
    m_active = false;
    m_inputEnded = false;
    m_endTimer.invalidate();
    m_drainCheck.stop();
    m_tapped.clear();
    m_paceTimer.invalidate();
    closeSink();
}

double SpeechAudioOutput::playbackPosition() const
{
    if (!m_active || !m_started)
        return 0.0;
    if (!m_useTimer && m_sink)
        return sinkPosition();
    return MediaClock::now() - m_startTime;
}

double SpeechAudioOutput::sinkPosition() const
{
    if (m_sink->state() != QAudio::StoppedState)
        m_sinkReading = {double(m_sink->processedUSecs()) / 1e6, MediaClock::now()};
    return m_sinkReading.position;
}

double SpeechAudioOutput::heardWhenSinkStopped() const
{
    // It played on from its last reading, but not past what it was given.
    const double played = m_sinkReading.position + (MediaClock::now() - m_sinkReading.at);
    return std::min(played, double(m_framesWritten) / m_sink->format().sampleRate());
}

bool SpeechAudioOutput::openSink(double sampleRate)
{
    if (!m_device)
        SoundServer::connectOnMainThread();
    const QAudioDevice device = m_device ? *m_device : QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        playSilently(m_device ? QStringLiteral("No audio output device is available")
                              : SoundServer::whyNoDevice(QStringLiteral("No audio output device is available")));
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(int(sampleRate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    auto sink = std::make_unique<QAudioSink>(device, format);
    QIODevice *input = sink->start();
    const QString name = QStringLiteral("The audio output \"%1\"").arg(device.description());
    if (!input || sink->error() != QAudio::NoError) {
        playSilently(SoundServer::openFailed(name, sink->error()));
        return false;
    }
    m_sink = std::move(sink);
    m_sinkInput = input;
    m_sinkReading = {0.0, MediaClock::now()};
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this, name](QAudio::State state) {
        if (state == QAudio::IdleState) {
            checkDrained();
        } else if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError && m_active) {
            // The device or the sound server went away mid-stream: the rest
            // plays silently, from where the sound stopped.
            const double heard = heardWhenSinkStopped();
            const QString reason = SoundServer::stopped(name, m_sink->error());
            closeSink();
            playSilently(reason);
            m_startTime = MediaClock::now() - heard;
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

void SpeechAudioOutput::playSilently(const QString &reason)
{
    m_useTimer = true;
    m_drainCheck.stop();
    setDeviceError(reason);
}

void SpeechAudioOutput::setDeviceError(const QString &error)
{
    if (m_deviceError == error)
        return;
    m_deviceError = error;
    if (!error.isEmpty())
        Log::write(QStringLiteral("⚠️ SpeechAudioOutput: Speech plays silently: ") + error);
    if (error == SoundServer::reconnectingText()) {
        // The text follows Qt's retry: gone once it brings the connection
        // back, the advice to restart once it does not.
        SoundServer::whenReconnected(this, [this] {
            if (m_deviceError == SoundServer::reconnectingText())
                setDeviceError(SoundServer::connectionProblem());
        });
    }
    Q_EMIT deviceErrorChanged();
}

void SpeechAudioOutput::pump()
{
    if (!m_sink || !m_sinkInput)
        return;
    constexpr qsizetype frameBytes = sizeof(float);
    const qsizetype free = std::min<qsizetype>(m_sink->bytesFree(), m_pending.size()) / frameBytes * frameBytes;
    sinkPosition(); // kept fresh for a sink that stops by itself
    if (free > 0) {
        const qint64 written = m_sinkInput->write(m_pending.constData(), free) / frameBytes * frameBytes;
        if (written > 0) {
            m_pending.remove(0, written);
            m_framesWritten += written / frameBytes;
        }
    }
    if (m_pending.isEmpty())
        m_pumpTimer.stop();
    else if (!m_pumpTimer.isActive())
        m_pumpTimer.start();
}

void SpeechAudioOutput::checkDrained()
{
    if (!m_active || !m_inputEnded || m_useTimer || !m_sink)
        return;
    pump();
    const double heard = playbackPosition();
    const bool idle = m_sink->state() == QAudio::IdleState;
    if (m_pending.isEmpty() && (idle || heard >= m_duration - 0.001)) {
        complete();
        return;
    }
    if (heard > m_lastHeard) {
        m_lastHeard = heard;
        m_sinceProgress.restart();
    } else if (m_sinceProgress.elapsed() > stalledSinkMs) {
        complete(); // the sink no longer plays: do not wait for ever
    }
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
    // Everything has been heard: what the tap still holds is due.
    m_drained = true;
    pace(true);
    m_drained = false;
    if (!m_active)
        return;
    stop();
    Q_EMIT finished();
}

void SpeechAudioOutput::pace(bool all)
{
    m_paceTimer.invalidate();
    while (!m_tapped.isEmpty() && m_active) {
        const double position = playbackPosition();
        const double start = m_tapped.front().start;
        // The sink's clock shows a sample once it is being heard; the
        // silent clock starts with the first sample.
        const bool due = all || (m_useTimer ? position + 1e-9 >= start : position > start);
        if (!due) {
            // The sink's clock shows nothing between its updates: look again
            // soon, but never spin.
            const double wait = start - position;
            m_paceTimer.start(m_useTimer ? wait : std::clamp(wait, sinkMinimumWait, sinkPollInterval), false, this,
                              [this] { pace(); });
            return;
        }
        const PcmBuffer buffer = m_tapped.takeFirst().buffer;
        // The tap may stop this output.
        const auto tap = m_tap;
        if (tap)
            tap(buffer);
    }
}
