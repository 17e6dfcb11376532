#pragma once

#include "platform/MediaTimer.h"
#include "platform/PcmBuffer.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <memory>

class QAudioSink;
class QIODevice;

// Plays one stream of speech audio at a time while it is still being
// rendered: begin(), append() as buffers come, endOfInput() after the
// last; finished() follows once everything appended has been heard.
//
// `speakers` plays through a QAudioSink (the default output unless another
// device is set). `timed` is silent: a stream lasts as long as its audio
// on the media clock, which tests drive; the speakers fall back to it, with
// one warning, when no output device can be opened, so that the dialogue
// around the speech goes on. Main thread only.
class SpeechAudioOutput : public QObject
{
    Q_OBJECT

public:
    enum class Mode { speakers, timed };

    explicit SpeechAudioOutput(Mode mode, QObject *parent = nullptr);
    ~SpeechAudioOutput() override;

    Mode mode() const { return m_mode; }
    // Only for `speakers`; a null device means the system's default output.
    void setDevice(const QAudioDevice &device) { m_device = device; }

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

Q_SIGNALS:
    void finished();

private:
    bool openSink(double sampleRate);
    void closeSink();
    void pump();
    void finishIfDrained();
    void scheduleTimedEnd();
    void complete();

    Mode m_mode;
    QAudioDevice m_device;
    bool m_active = false;
    bool m_inputEnded = false;
    bool m_useTimer = false;

    // speakers
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_sinkInput = nullptr;
    QByteArray m_pending; // 16-bit samples not yet taken by the sink
    QTimer m_pumpTimer;
    QTimer m_watchdog;

    // timed
    double m_startTime = 0.0;
    double m_duration = 0.0;
    MediaTimer m_endTimer;
};
