#pragma once

#include "WorkerThread.h"

#include "platform/PcmBuffer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAudioSource;
class QTimer;

// Captures the microphone and hands the audio, cut into buffers of a fixed
// number of frames, to a tap that runs on an audio thread of its own. The
// stream itself is read on the main thread, where the sound server's
// connection lives. Made, started, stopped and destroyed on the main thread.
class SpeechAudioEngine
{
public:
    using Tap = std::function<void(const PcmBuffer &)>;
    using FailureHandler = std::function<void(const QString &reason)>;

    // A started input that delivers nothing for this long has lost its
    // device: buffers come every few tens of milliseconds.
    static constexpr std::chrono::milliseconds stallLimit{2000};

    // Nothing means the system's default input; a null device, none.
    explicit SpeechAudioEngine(const std::optional<QAudioDevice> &device = std::nullopt);
    ~SpeechAudioEngine();
    SpeechAudioEngine(const SpeechAudioEngine &) = delete;
    SpeechAudioEngine &operator=(const SpeechAudioEngine &) = delete;

    // The device's own rate and channels, as 32-bit float samples.
    QAudioFormat outputFormat() const { return m_format; }

    // Set before start(); the tap runs on the audio thread.
    void installTap(qsizetype bufferSize, Tap tap);
    void removeTap();
    // Set before start(): runs on the audio thread, once, when a started
    // input stops with an error, delivers nothing for stallLimit or its
    // device leaves the system's inputs (the device went away); not at
    // stop().
    void setOnFailure(FailureHandler handler) { m_onFailure = std::move(handler); }

    // Opens the input; on failure answers false with the reason in `error`.
    bool start(QString *error);
    // Hands on what was captured before it, then stops.
    void stop();
    bool isRunning() const { return m_source != nullptr; }

    // Scales what every engine started from now on captures (0 = silence),
    // so that tests can hear the test microphone as loud or quiet; nothing
    // is the device's own volume.
    static void setCaptureVolumeForTesting(std::optional<float> volume);

private:
    // "The audio input "<device>"", as failures name it.
    QString streamName() const;
    // On the main thread: hands sound to the audio thread, and a failure,
    // once.
    void deliver(const QByteArray &bytes);
    void reportFailure(const QString &reason);
    // On the audio thread.
    void capture(const QByteArray &bytes);

    QAudioDevice m_device;
    QAudioFormat m_format;
    qsizetype m_bufferSize = 1024;
    Tap m_tap;
    FailureHandler m_onFailure;
    std::unique_ptr<QAudioSource> m_source;    // while running
    std::unique_ptr<WorkerThread> m_audioThread; // while running
    std::unique_ptr<QTimer> m_watchdog;        // while running
    QElapsedTimer m_sinceAudio;                // since sound last came
    bool m_failed = false;                     // reported since start()
    QByteArray m_pending;                      // audio thread only
};
