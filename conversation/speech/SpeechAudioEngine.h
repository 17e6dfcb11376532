#pragma once

#include "WorkerThread.h"

#include "platform/AudioDevice.h"
#include "platform/PcmBuffer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AudioStream;
class QTimer;

// Captures the microphone and hands the audio, cut into buffers of a fixed
// number of frames, to a tap that runs on an audio thread of its own. The
// microphone opens without waiting: start() asks for it, and the start
// handler tells, on the main thread, whether it opened. Made, started,
// stopped and destroyed on the main thread.
class SpeechAudioEngine
{
public:
    using Tap = std::function<void(const PcmBuffer &)>;
    using FailureHandler = std::function<void(const QString &reason)>;
    // Empty once the microphone is open, else why it could not be.
    using StartHandler = std::function<void(const QString &error)>;

    // A started input that delivers nothing for this long has lost its
    // device: buffers come every few tens of milliseconds.
    static constexpr std::chrono::milliseconds stallLimit{2000};

    // Nothing means the system's default input; a null device, none.
    explicit SpeechAudioEngine(const std::optional<AudioDevice> &device = std::nullopt);
    ~SpeechAudioEngine();
    SpeechAudioEngine(const SpeechAudioEngine &) = delete;
    SpeechAudioEngine &operator=(const SpeechAudioEngine &) = delete;

    // Set before start(); the tap runs on the audio thread.
    void installTap(qsizetype bufferSize, Tap tap);
    void removeTap();
    // Set before start(): runs on the audio thread, once, when an open
    // input stops with an error, delivers nothing for stallLimit or its
    // device leaves the system's inputs (the device went away); not at
    // stop().
    void setOnFailure(FailureHandler handler) { m_onFailure = std::move(handler); }
    // Set before start(): runs on the main thread once the input opened or
    // could not.
    void setOnStarted(StartHandler handler) { m_onStarted = std::move(handler); }

    // Asks for the input; false, with the reason in `error`, when there is
    // none to ask for (no start handler follows then).
    bool start(QString *error);
    // Hands on what was captured before it, then stops.
    void stop();
    bool isStarting() const;
    bool isRunning() const;

    // Scales what every engine started from now on captures, so that tests
    // can hear the test microphone as loud or quiet; nothing is the device's
    // own volume. At 0 the microphone runs but hands the tap nothing, so
    // that what a test feeds in is all there is.
    static void setCaptureVolumeForTesting(std::optional<float> volume);

private:
    void opened();
    // Hands a failure to the audio thread, once.
    void reportFailure(const QString &reason);
    // On the sound server's thread: hands the sound to the audio thread.
    void deliver(const float *samples, qsizetype frames, int channelCount, int sampleRate);
    // On the audio thread.
    void capture(const QByteArray &bytes, int channelCount, int sampleRate);

    std::optional<AudioDevice> m_device;
    qsizetype m_bufferSize = 1024;
    Tap m_tap;
    FailureHandler m_onFailure;
    StartHandler m_onStarted;
    std::unique_ptr<AudioStream> m_stream;       // while starting or running
    std::unique_ptr<WorkerThread> m_audioThread; // while starting or running
    std::unique_ptr<QTimer> m_watchdog;          // while running
    float m_volume = 1.0f;                       // set before the stream opens
    std::atomic<qint64> m_lastSoundAt = 0; // on the steady clock, in ms
    std::atomic<bool> m_failed = false;    // reported since start()
    QByteArray m_pending;                  // audio thread only
};
