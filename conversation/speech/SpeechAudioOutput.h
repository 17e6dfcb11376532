#pragma once

#include "platform/AudioDevice.h"
#include "platform/MediaTimer.h"
#include "platform/PcmBuffer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class AudioStream;

// Plays one stream of speech audio at a time while it is still being
// rendered: begin(), append() as buffers come, endOfInput() after the
// last; finished() follows once everything appended has been heard.
//
// `speakers` plays through the sound server (the default output unless
// another device is set) and follows the stream's own clock; the stream opens
// without waiting, and what is appended meanwhile waits for it. `timed` is
// silent: a stream lasts as long as its audio on the media clock, which tests
// drive. The speakers fall back to silent playback, publishing deviceError
// and logging it, when no output device can be opened (or the sound server
// does not open one in time), so that the dialogue around the speech goes
// on. Main thread only.
class SpeechAudioOutput : public QObject
{
    Q_OBJECT

public:
    enum class Mode { speakers, timed };

    explicit SpeechAudioOutput(Mode mode, QObject *parent = nullptr);
    ~SpeechAudioOutput() override;

    Mode mode() const { return m_mode; }
    // Only for `speakers`: nothing (the default) for the system's default
    // output, a null device for none.
    void setDevice(std::optional<AudioDevice> device) { m_device = std::move(device); }

    // Hands every buffer appended from now on to `tap` once playback has
    // reached its first sample, in order, so that what follows the sound
    // (the mouth) never runs ahead of it. An empty tap turns this off.
    void setPlaybackTap(std::function<void(const PcmBuffer &)> tap);

    void begin();
    void append(const PcmBuffer &buffer);
    void endOfInput();
    // Silences the stream at once; finished() does not follow.
    void stop();

    bool isActive() const { return m_active; }
    // The stream's whole audio has been appended.
    bool hasAllInput() const { return m_inputEnded; }
    // Seconds of audio appended to the stream so far.
    double duration() const { return m_duration; }
    // Frames handed to the stream so far (to the silent clock when silent).
    qint64 framesWritten() const { return m_framesWritten; }
    // Seconds of the stream heard so far.
    double playbackPosition() const;
    // While the stream's end hands the tap at once what it still holds,
    // everything having been heard (the stream's clock may lag behind then).
    bool hasDrained() const { return m_drained; }
    // Why speech last played silently ("No audio output device is
    // available"); empty once a stream reaches a device again.
    const QString &deviceError() const { return m_deviceError; }

Q_SIGNALS:
    void finished();
    void deviceErrorChanged();

private:
    struct TappedBuffer
    {
        double start;
        PcmBuffer buffer;
    };

    void openSink(double sampleRate);
    void closeSink();
    // The stream's clock, read while it plays and remembered.
    double sinkPosition() const;
    // How much had been heard when the stream stopped by itself.
    double heardWhenSinkStopped() const;
    // The stream failed: the rest plays silently, from where the sound
    // stopped.
    void sinkFailed(const QString &reason);
    void playSilently(const QString &reason);
    void setDeviceError(const QString &error);
    void pump();
    void checkDrained();
    void scheduleTimedEnd();
    void complete();
    // Hands over the tapped buffers that playback has reached (all of them
    // when `all`) and waits for the next one.
    void pace(bool all = false);

    Mode m_mode;
    std::optional<AudioDevice> m_device;
    bool m_active = false;
    bool m_started = false; // the first buffer has come
    bool m_inputEnded = false;
    bool m_useTimer = false;
    bool m_drained = false;
    double m_duration = 0.0;
    qint64 m_framesWritten = 0;
    QString m_deviceError;

    // speakers
    std::unique_ptr<AudioStream> m_sink;
    bool m_sinkOpened = false;
    bool m_drainAsked = false;
    QByteArray m_pending;       // samples not yet taken by the stream
    QTimer m_pumpTimer;
    QTimer m_drainCheck;
    QElapsedTimer m_sinceProgress;
    double m_lastHeard = 0.0;
    struct SinkReading
    {
        double position = 0.0; // seconds heard
        double at = 0.0;       // when, on the media clock
    };
    mutable SinkReading m_sinkReading; // the latest while the stream played

    // silent
    double m_startTime = 0.0;
    MediaTimer m_endTimer;

    std::function<void(const PcmBuffer &)> m_tap;
    QList<TappedBuffer> m_tapped;
    MediaTimer m_paceTimer;
};
