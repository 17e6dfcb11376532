#include "AudioStream.h"

#include "SoundServer.h"
#include "SoundServerConnection.h"

#include <QCoreApplication>
#include <QPointer>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>

namespace {
// Sound reaches a record stream's reader this often. A playback stream
// takes as much ahead as the server offers (what a sink that plays in large
// blocks needs), and starts once it has this much.
constexpr pa_usec_t fragment = 20 * PA_USEC_PER_MSEC;
constexpr pa_usec_t playbackStart = 40 * PA_USEC_PER_MSEC;

// A stream let go while the server still makes it is ended once it is made,
// so that the server keeps nothing for it.
void endWhenMade(pa_stream *stream, void *)
{
    if (pa_stream_get_state(stream) == PA_STREAM_READY)
        pa_stream_disconnect(stream);
}
} // namespace

// What the sound server's thread holds of a stream: the stream is the main
// thread's while that thread holds the loop's lock, the rest is set before
// the callbacks that read it.
struct AudioStream::Link
{
    QPointer<AudioStream> owner;
    quint64 generation = 0;
    Reader reader;
    pa_stream *stream = nullptr;

    // Hands work to the owner on the main thread, while the stream is this
    // one.
    template<typename Work>
    void post(Work work)
    {
        if (QCoreApplication *application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application,
                [owner = owner, generation = generation, work] {
                    if (owner && owner->m_generation == generation)
                        work(*owner);
                },
                Qt::QueuedConnection);
        }
    }

    static void stateChanged(pa_stream *stream, void *userdata)
    {
        auto *link = static_cast<Link *>(userdata);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            link->post([](AudioStream &owner) { owner.handleOpened(); });
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED: {
            pa_context *context = pa_stream_get_context(stream);
            const int error = pa_context_errno(context);
            const bool connectionGone = !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
            link->post([error, connectionGone](AudioStream &owner) { owner.handleEnd(error, connectionGone); });
            break;
        }
        case PA_STREAM_UNCONNECTED:
        case PA_STREAM_CREATING:
            break;
        }
    }

    static void readable(pa_stream *stream, size_t, void *userdata)
    {
        auto *link = static_cast<Link *>(userdata);
        const pa_sample_spec *spec = pa_stream_get_sample_spec(stream);
        const size_t frameBytes = pa_frame_size(spec);
        const void *data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            // No data with a size is a hole in the stream: nothing to hear.
            if (data && link->reader)
                link->reader(static_cast<const float *>(data), qsizetype(bytes / frameBytes), int(spec->channels),
                             int(spec->rate));
            pa_stream_drop(stream);
        }
    }
};

AudioStream::AudioStream(Direction direction, QObject *parent)
    : QObject(parent)
    , m_direction(direction)
{
    m_answerTime.setSingleShot(true);
    m_answerTime.setInterval(SoundServer::answerLimit);
    connect(&m_answerTime, &QTimer::timeout, this, [this] {
        if (m_state != State::opening)
            return;
        SoundServer::noteNotAnswering();
        fail(SoundServer::notAnsweringText());
    });
}

AudioStream::~AudioStream()
{
    close();
}

void AudioStream::discard(std::unique_ptr<AudioStream> stream)
{
    if (!stream)
        return;
    stream->disconnect();
    stream->close();
    stream.release()->deleteLater();
}

QString AudioStream::nameOf(Direction direction, const AudioDevice &device)
{
    return (direction == Direction::record ? QStringLiteral("The audio input \"%1\"")
                                           : QStringLiteral("The audio output \"%1\""))
        .arg(device.description());
}

QString AudioStream::missingText(Direction direction)
{
    return direction == Direction::record ? QStringLiteral("No audio input device is available")
                                          : QStringLiteral("No audio output device is available");
}

void AudioStream::open(const std::optional<AudioDevice> &device, int sampleRate, int channelCount)
{
    close();
    m_requested = device;
    m_requestedRate = sampleRate;
    m_requestedChannels = channelCount;
    m_retried = false;
    m_state = State::opening;
    m_answerTime.start();
    createOnceSettled();
}

void AudioStream::createOnceSettled()
{
    SoundServer::whenSettled(this, [this, generation = m_generation] {
        if (generation == m_generation && m_state == State::opening)
            create();
    });
}

void AudioStream::close()
{
    release();
    m_answerTime.stop();
    m_state = State::closed;
}

void AudioStream::create()
{
    if (!SoundServer::isConnected()) {
        fail(SoundServer::problem());
        return;
    }
    if (m_requested) {
        // As the server lists it now; one it lists no more has gone.
        const QList<AudioDevice> listed =
            m_direction == Direction::record ? SoundServer::audioInputs() : SoundServer::audioOutputs();
        const auto found = std::find(listed.cbegin(), listed.cend(), *m_requested);
        if (m_requested->isNull() || found == listed.cend()) {
            fail(m_requested->isNull() ? missingText(m_direction)
                                       : nameOf(m_direction, *m_requested) + QStringLiteral(" is not available"));
            return;
        }
        m_device = *found;
    } else {
        m_device = m_direction == Direction::record ? SoundServer::defaultAudioInput() : SoundServer::defaultAudioOutput();
        if (m_device.isNull()) {
            fail(missingText(m_direction));
            return;
        }
    }
    m_sampleRate = m_requestedRate > 0 ? m_requestedRate : m_device.sampleRate();
    m_channelCount = std::clamp(m_requestedChannels > 0 ? m_requestedChannels : m_device.channelCount(), 1,
                                int(PA_CHANNELS_MAX));
    m_played = 0.0;
    m_lag = 0.0;
    m_sinceFirstWrite.invalidate();
    // Told once the lock is let go: what the signal runs may use the stream.
    if (const std::optional<Refusal> refusal = connectStream())
        handleEnd(refusal->error, refusal->connectionGone);
}

std::optional<AudioStream::Refusal> AudioStream::connectStream()
{
    const SoundServerConnection::Lock lock(SoundServer::connection());
    pa_context *context = lock.context();
    // Gone already, though its end has yet to reach the main thread.
    if (!context || pa_context_get_state(context) != PA_CONTEXT_READY)
        return Refusal{context ? pa_context_errno(context) : PA_ERR_CONNECTIONTERMINATED, true};
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(m_sampleRate), uint8_t(m_channelCount)};
    pa_channel_map channels;
    pa_channel_map_init_extend(&channels, uint8_t(m_channelCount), PA_CHANNEL_MAP_DEFAULT);
    const bool recording = m_direction == Direction::record;
    pa_stream *stream = pa_sample_spec_valid(&spec)
                            ? pa_stream_new(context, recording ? "Microphone" : "Speech", &spec, &channels)
                            : nullptr;
    if (!stream)
        return Refusal{pa_sample_spec_valid(&spec) ? pa_context_errno(context) : PA_ERR_INVALID, false};
    m_link = new Link{this, m_generation, m_reader, stream};
    pa_stream_set_state_callback(stream, &Link::stateChanged, m_link);
    if (recording)
        pa_stream_set_read_callback(stream, &Link::readable, m_link);

    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(-1);
    buffer.prebuf = recording ? uint32_t(-1) : uint32_t(pa_usec_to_bytes(playbackStart, &spec));
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = recording ? uint32_t(pa_usec_to_bytes(fragment, &spec)) : uint32_t(-1);
    // A device asked for by name stays the one: its stream ends with it
    // rather than move to another.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                         | (recording ? PA_STREAM_ADJUST_LATENCY : PA_STREAM_NOFLAGS)
                                         | (m_requested ? PA_STREAM_DONT_MOVE : PA_STREAM_NOFLAGS));
    const char *deviceName = m_requested ? m_device.id().constData() : nullptr;
    const int connected = recording ? pa_stream_connect_record(stream, deviceName, &buffer, flags)
                                    : pa_stream_connect_playback(stream, deviceName, &buffer, flags, nullptr, nullptr);
    if (connected >= 0)
        return std::nullopt;
    const int error = pa_context_errno(context);
    release();
    return Refusal{error, false};
}

void AudioStream::handleOpened()
{
    if (m_state != State::opening)
        return;
    m_answerTime.stop();
    m_state = State::open;
    Q_EMIT opened();
}

void AudioStream::handleEnd(int error, bool connectionGone)
{
    if (m_state == State::closed)
        return;
    const QString name = nameOf(m_direction, m_device);
    if (m_state == State::opening && connectionGone && !m_retried && m_answerTime.isActive()) {
        // The connection turned out gone as the stream was asked for: once
        // more, on a connection made anew. Its end reaches the main thread
        // first.
        m_retried = true;
        release();
        QMetaObject::invokeMethod(
            this,
            [this, generation = m_generation] {
                if (generation == m_generation && m_state == State::opening)
                    createOnceSettled();
            },
            Qt::QueuedConnection);
        return;
    }
    if (connectionGone) {
        const QString problem = SoundServer::problem();
        fail(problem.isEmpty() ? SoundServer::lostConnectionText() : problem);
    } else if (m_state == State::opening) {
        fail(name + QStringLiteral(" could not be opened (%1)").arg(SoundServerConnection::errorText(error)));
    } else if (error == PA_ERR_KILLED || error == PA_ERR_NOENTITY) {
        fail(name + QStringLiteral(" was disconnected"));
    } else {
        fail(name + QStringLiteral(" stopped (%1)").arg(SoundServerConnection::errorText(error)));
    }
}

void AudioStream::fail(const QString &reason)
{
    close();
    Q_EMIT failed(reason);
}

void AudioStream::release()
{
    // Whatever the old stream still says is dropped.
    ++m_generation;
    Link *link = std::exchange(m_link, nullptr);
    if (!link)
        return;
    {
        const SoundServerConnection::Lock lock(SoundServer::connection());
        pa_stream *stream = link->stream;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
            pa_stream_set_state_callback(stream, &endWhenMade, nullptr);
        } else {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
        }
        pa_stream_unref(stream);
    }
    delete link;
}

qsizetype AudioStream::bytesFree() const
{
    if (m_state != State::open)
        return 0;
    const SoundServerConnection::Lock lock(SoundServer::connection());
    const size_t free = pa_stream_writable_size(m_link->stream);
    return free == size_t(-1) ? 0 : qsizetype(free);
}

qsizetype AudioStream::write(const char *data, qsizetype size)
{
    if (m_state != State::open || size <= 0)
        return 0;
    const SoundServerConnection::Lock lock(SoundServer::connection());
    const size_t free = pa_stream_writable_size(m_link->stream);
    if (free == size_t(-1))
        return 0;
    const size_t bytes = std::min(free, size_t(size));
    if (bytes == 0 || pa_stream_write(m_link->stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return 0;
    if (!m_sinceFirstWrite.isValid())
        m_sinceFirstWrite.start();
    return qsizetype(bytes);
}

double AudioStream::playedSeconds() const
{
    if (m_state != State::open || !m_sinceFirstWrite.isValid())
        return m_played;
    const double elapsed = double(m_sinceFirstWrite.nsecsElapsed()) / 1e9;
    const SoundServerConnection::Lock lock(SoundServer::connection());
    pa_stream *stream = m_link->stream;
    pa_usec_t clock = 0;
    const bool clockRead = pa_stream_get_time(stream, &clock) == 0;
    double played = clockRead ? double(clock) / double(PA_USEC_PER_SEC) : m_played;
    // The clock stops once the server has taken every sample written (the
    // stream has run dry), though the sink still plays what it holds: that
    // goes on in time, as far as the server took.
    const pa_timing_info *timing = pa_stream_get_timing_info(stream);
    if (timing && !timing->playing && !timing->read_index_corrupt && !pa_stream_is_suspended(stream)) {
        const double taken = double(pa_bytes_to_usec(uint64_t(std::max<int64_t>(timing->read_index, 0)),
                                                     pa_stream_get_sample_spec(stream)))
                             / double(PA_USEC_PER_SEC);
        played = std::max(played, std::min(elapsed - m_lag, taken));
    } else if (clockRead) {
        m_lag = std::max(0.0, elapsed - played);
    }
    // Nothing is heard faster than time passes, though a sink that takes
    // sound in large blocks may count a block as played as it takes it.
    m_played = std::max(m_played, std::min(played, elapsed));
    return m_played;
}

void AudioStream::drain()
{
    if (m_state != State::open)
        return;
    const SoundServerConnection::Lock lock(SoundServer::connection());
    // Nothing waits for its answer: the stream's clock tells what was heard.
    if (pa_operation *operation = pa_stream_drain(m_link->stream, nullptr, nullptr))
        pa_operation_unref(operation);
}
