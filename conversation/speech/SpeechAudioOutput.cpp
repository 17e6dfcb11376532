#include "SpeechAudioOutput.h"

#include "platform/AudioStream.h"
#include "platform/Log.h"
#include "platform/MediaClock.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int pumpIntervalMs = 20;
constexpr int drainCheckIntervalMs = 250;
// A stream whose clock has not moved for this long has stopped playing.
constexpr qint64 stalledSinkMs = 3000;
// The stream's clock can stall and jump, so its position is looked at at
// least this often while buffers wait for it (well within a 60 Hz frame).
constexpr double sinkPollInterval = 0.005;
constexpr double sinkMinimumWait = 0.001;

// The speech's own float samples go to the stream as they are: converted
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
        if (!m_useTimer)
            openSink(buffer.sampleRate());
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
    if (m_sink->isOpen())
        m_sinkReading = {m_sink->playedSeconds(), MediaClock::now()};
    return m_sinkReading.position;
}

double SpeechAudioOutput::heardWhenSinkStopped() const
{
    if (!m_sinkOpened)
        return 0.0;
    // It played on from its last reading, but not past what it was given.
    const double played = m_sinkReading.position + (MediaClock::now() - m_sinkReading.at);
    return std::min(played, double(m_framesWritten) / m_sink->sampleRate());
}

void SpeechAudioOutput::openSink(double sampleRate)
{
    if (m_device && m_device->isNull()) {
        playSilently(AudioStream::missingText(AudioStream::Direction::playback));
        return;
    }
    m_sink = std::make_unique<AudioStream>(AudioStream::Direction::playback);
    m_sinkReading = {0.0, MediaClock::now()};
    connect(m_sink.get(), &AudioStream::opened, this, [this] {
        m_sinkOpened = true;
        setDeviceError(QString());
        m_sinkReading = {0.0, MediaClock::now()};
        pump();
        checkDrained();
    });
    connect(m_sink.get(), &AudioStream::failed, this, &SpeechAudioOutput::sinkFailed);
    m_sink->open(m_device, int(sampleRate), 1);
}

void SpeechAudioOutput::sinkFailed(const QString &reason)
{
    // Before the sink goes: what it had played when it stopped.
    const double heard = heardWhenSinkStopped();
    closeSink();
    playSilently(reason);
    m_startTime = MediaClock::now() - heard;
    if (m_inputEnded)
        scheduleTimedEnd();
}

void SpeechAudioOutput::closeSink()
{
    m_pumpTimer.stop();
    m_pending.clear();
    m_sinkOpened = false;
    m_drainAsked = false;
    AudioStream::discard(std::move(m_sink));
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
    Q_EMIT deviceErrorChanged();
}

void SpeechAudioOutput::pump()
{
    // What comes before the stream opens waits for it.
    if (!m_sink || !m_sink->isOpen())
        return;
    constexpr qsizetype frameBytes = sizeof(float);
    const qsizetype free = std::min<qsizetype>(m_sink->bytesFree(), m_pending.size()) / frameBytes * frameBytes;
    sinkPosition(); // kept fresh for a stream that stops by itself
    if (free > 0) {
        const qsizetype written = m_sink->write(m_pending.constData(), free) / frameBytes * frameBytes;
        if (written > 0) {
            m_pending.remove(0, written);
            m_framesWritten += written / frameBytes;
        }
    }
    if (!m_pending.isEmpty()) {
        if (!m_pumpTimer.isActive())
            m_pumpTimer.start();
        return;
    }
    m_pumpTimer.stop();
    if (m_inputEnded && !std::exchange(m_drainAsked, true))
        m_sink->drain();
}

void SpeechAudioOutput::checkDrained()
{
    if (!m_active || !m_inputEnded || m_useTimer || !m_sink)
        return;
    if (!m_sink->isOpen()) {
        // Still opening: the stream fails by itself if it never does.
        m_sinceProgress.restart();
        return;
    }
    pump();
    const double heard = playbackPosition();
    // The stream's clock, not the server's word that it took the last
    // sample: what a device still holds is yet to be heard.
    if (m_pending.isEmpty() && heard >= m_duration - 0.001) {
        complete();
        return;
    }
    if (heard > m_lastHeard) {
        m_lastHeard = heard;
        m_sinceProgress.restart();
    } else if (m_sinceProgress.elapsed() > stalledSinkMs) {
        complete(); // the sink no longer plays: do not wait for ever
        return;
    }
    // Looked at again as the end comes, so that it is told on time.
    if (m_pending.isEmpty())
        m_drainCheck.start(std::clamp(int(std::ceil((m_duration - heard) * 1000.0)), 5, drainCheckIntervalMs));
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
