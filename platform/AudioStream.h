#pragma once

#include "AudioDevice.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// One stream of sound to the speakers or from a microphone, on the sound
// server's connection, in 32-bit float samples. Every call and signal
// belongs to the main thread, and none waits for the server: open() connects
// first where need be and returns, and opened() or failed() follows. A
// stream the server has not opened within SoundServer::answerLimit fails, as
// the server hangs. A record stream hands what it captures to its reader on
// the sound server's thread.
class AudioStream : public QObject
{
    Q_OBJECT

public:
    enum class Direction { record, playback };
    enum class State { closed, opening, open };
    // Interleaved samples, as they come, in order, with the stream's
    // channels and rate.
    using Reader = std::function<void(const float *samples, qsizetype frames, int channelCount, int sampleRate)>;

    explicit AudioStream(Direction direction, QObject *parent = nullptr);
    ~AudioStream() override;

    // Before open(); record streams only.
    void setReader(Reader reader) { m_reader = std::move(reader); }
    // Opens on `device` (nothing: the system's default, followed as it
    // changes) at the given rate and channels, or the device's own (0).
    void open(const std::optional<AudioDevice> &device = std::nullopt, int sampleRate = 0, int channelCount = 0);
    // Ends it at once; no signal follows.
    void close();

    State state() const { return m_state; }
    bool isOpen() const { return m_state == State::open; }
    // Once open: the device (the default one as it was then), rate and
    // channels.
    const AudioDevice &device() const { return m_device; }
    int sampleRate() const { return m_sampleRate; }
    int channelCount() const { return m_channelCount; }

    // Playback: bytes the stream takes now, and writing them.
    qsizetype bytesFree() const;
    qsizetype write(const char *data, qsizetype size);
    // Seconds of the stream heard so far: the server's clock for it, held to
    // what time allows and carried on by time once the server has taken
    // every sample written.
    double playedSeconds() const;
    // Plays what was written to its end, even when that is too little to
    // start playing on (the server waits for enough to start with).
    void drain();

    // Closes it now, and deletes it from the event loop: its own signal may
    // be what the caller runs in.
    static void discard(std::unique_ptr<AudioStream> stream);

    // "The audio input "Microphone"", as failures name it.
    static QString nameOf(Direction direction, const AudioDevice &device);
    // "No audio input device is available"
    static QString missingText(Direction direction);

Q_SIGNALS:
    void opened();
    // Why it could not open, or stopped while open, for the user; closed by
    // then.
    void failed(const QString &reason);

private:
    struct Link;

    struct Refusal
    {
        int error; // libpulse's
        bool connectionGone;
    };

    // Asks for the stream once the connection has settled.
    void createOnceSettled();
    void create();
    // Asks the server for the stream; why not, when it cannot.
    std::optional<Refusal> connectStream();
    void handleOpened();
    void handleEnd(int error, bool connectionGone);
    void fail(const QString &reason);
    // Lets go of the server's stream; answers still on their way are dropped.
    void release();

    Direction m_direction;
    State m_state = State::closed;
    Reader m_reader;
    std::optional<AudioDevice> m_requested;
    int m_requestedRate = 0;
    int m_requestedChannels = 0;
    AudioDevice m_device;
    int m_sampleRate = 0;
    int m_channelCount = 0;
    bool m_retried = false; // opening met a lost connection once, and went on on a new one
    quint64 m_generation = 0;
    Link *m_link = nullptr; // the server's stream, while there is one
    QTimer m_answerTime;
    QElapsedTimer m_sinceFirstWrite;
    mutable double m_played = 0.0;
    mutable double m_lag = 0.0; // how far the clock trails the time since the first write
};
