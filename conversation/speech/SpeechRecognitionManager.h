#pragma once

#include "SpeechAudioEngine.h"
#include "SpeechAuthorizationResult.h"
#include "SpeechRecognitionError.h"
#include "SpeechRecognitionResult.h"

#include "core/Language.h"
#include "platform/AudioDevice.h"
#include "platform/MediaTimer.h"
#include "platform/PcmBuffer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SpeechRecognitionRequest;
class SpeechRecognitionTask;
class SpeechRecognizer;

// Turns the user's voice into text for the voice dialogue. After the
// permissions it records the microphone, recognises it in the user's voice
// language, publishes the growing transcript and a loudness level from 0 to
// 1, and decides by silence when the user has finished: 3 s without sound
// once some text was recognised, 30 s while none was. Then it stops
// recording by itself and calls its owner back once, with the text
// (onSilenceWithText) or without (onSilenceTimeout). A recording that a
// failure ends (a recognition error, a microphone that goes away) reports
// recordingFailed, so that its owner does not go on waiting for it.
//
// Owners call it on the main thread, where every published value changes.
// The microphone tap runs on an audio thread (onAudioBuffer is called
// there); recognition runs on the recognition engine's thread and reports
// back to the main thread. Each recording is a session of its own: what a
// stopped or replaced recording still reports is dropped. The silence
// check ticks every 0.5 s on the media clock. Logs in Russian and English;
// the language errors are user-facing Russian texts.
class SpeechRecognitionManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString recognizedText READ recognizedText NOTIFY recognizedTextChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY isAuthorizedChanged)
    // The empty text while there is no language error.
    Q_PROPERTY(QString localeError READ localeErrorText NOTIFY localeErrorChanged)
    // The microphone is being recorded.
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    // A recording waits for its microphone to open; it then records, or
    // says in audioError why it could not.
    Q_PROPERTY(bool isStartingRecording READ isStartingRecording NOTIFY isStartingRecordingChanged)
    // Why the last recording could not start ("No audio input device is
    // available") or lost its microphone; empty otherwise.
    Q_PROPERTY(QString audioError READ audioError NOTIFY audioErrorChanged)

public:
    static constexpr float silenceThreshold = 0.4f;
    static constexpr double initialSilenceTimeout = 30.0;
    static constexpr double activeSilenceTimeout = 3.0;
    static constexpr double silenceCheckInterval = 0.5;
    static constexpr qsizetype tapBufferSize = 1024;

    using AuthorizationCompletion = std::function<void(const SpeechAuthorizationResult &)>;

    explicit SpeechRecognitionManager(QObject *parent = nullptr);
    ~SpeechRecognitionManager() override;

    // Asks for the microphone, then for speech recognition; the completion
    // runs on the main thread.
    void requestAuthorization(AuthorizationCompletion completion);
    // Records and recognises in the language; a failure shows in
    // localeError (the language) or audioError (the microphone) and the log.
    // The microphone opens without waiting for the sound server: meanwhile
    // the recording is starting. A recording already running is stopped
    // first.
    void startRecording(Language language);
    // Harmless when nothing runs.
    void stopRecording();
    void resetSilenceTracking();

    const QString &recognizedText() const { return m_recognizedText; }
    float audioLevel() const { return m_audioLevel; }
    bool isAuthorized() const { return m_isAuthorized; }
    const std::optional<QString> &localeError() const { return m_localeError; }
    QString localeErrorText() const { return m_localeError.value_or(QString()); }
    // An audio engine exists and is running.
    bool isRecording() const;
    bool isStartingRecording() const;
    const QString &audioError() const { return m_audioError; }
    bool hasSpeechRecognizer() const { return m_speechRecognizer != nullptr; }

    // The silence bookkeeping, for the owner's decisions and for tests.
    double currentSilenceTimeout() const { return m_currentSilenceTimeout; }
    bool silenceActionTriggered() const { return m_silenceActionTriggered; }
    std::optional<double> lastSoundTime() const { return m_lastSoundTime; }
    const QString &lastRecognizedText() const { return m_lastRecognizedText; }

    // Silence while no text was recognised.
    void setOnSilenceTimeout(std::function<void()> callback) { m_onSilenceTimeout = std::move(callback); }
    // Silence after text: the trimmed transcript.
    void setOnSilenceWithText(std::function<void(const QString &)> callback)
    {
        m_onSilenceWithText = std::move(callback);
    }
    // Every microphone buffer as captured, on the audio thread. Takes effect
    // from the next recording.
    void setOnAudioBuffer(std::function<void(const PcmBuffer &)> callback) { m_onAudioBuffer = std::move(callback); }

    // The microphone to record from, from the next recording on: nothing
    // (the default) for the system's default input, a null device for none.
    void setInputDevice(std::optional<AudioDevice> device) { m_inputDevice = std::move(device); }

    // What the platform drives, for the current recording; public so that
    // tests can drive it on the main thread: one microphone buffer, a
    // recognition result or error, the 0.5 s tick.
    void handleTapBuffer(const PcmBuffer &buffer);
    void handleRecognitionResult(const SpeechRecognitionResult &result);
    void handleRecognitionError(const SpeechRecognitionError &error);
    void checkSilence();

    // Loudness of channel 0: 0 at -60 dBFS and below, 1 at full scale.
    static float level(const PcmBuffer &buffer);

Q_SIGNALS:
    void recognizedTextChanged();
    void audioLevelChanged();
    void isAuthorizedChanged();
    void localeErrorChanged();
    void isRecordingChanged();
    void isStartingRecordingChanged();
    void audioErrorChanged();
    // A running recording ended on a failure, not by the owner's stop or
    // the silence action; the reason is for the user (main thread).
    void recordingFailed(const QString &reason);

private:
    // What one recording's tap, recognition handler and posted steps carry.
    struct Session;

    bool configureRecognizer(Language language);
    void requestSpeechPermission(AuthorizationCompletion completion);
    void authorizeMicrophone(AuthorizationCompletion completion);
    // The microphone opened (an empty error) or could not.
    void handleStarted(const QString &error);
    void applyTextUpdate(const QString &text);
    // Ends the current recording on a failure: logged, stopped, reported.
    void failRecording(const QString &logLine, const QString &reason);
    // What a tap buffer does for a recording (on the audio thread).
    void tapBuffer(const Session &session, const PcmBuffer &buffer);
    void post(std::function<void()> work);
    // Runs work on the main thread while `session` is still the recording.
    void postForSession(quint64 session, std::function<void()> work);
    std::shared_ptr<QPointer<SpeechRecognitionManager>> guard();

    void setRecognizedText(const QString &text);
    void setAudioLevel(float level);
    void setIsAuthorized(bool authorized);
    void setLocaleError(const std::optional<QString> &error);
    void setAudioError(const QString &error);

    QString m_recognizedText;
    float m_audioLevel = 0.0f;
    bool m_isAuthorized = false;
    std::optional<QString> m_localeError;
    std::unique_ptr<SpeechRecognizer> m_speechRecognizer;
    std::shared_ptr<SpeechRecognitionRequest> m_recognitionRequest;
    std::unique_ptr<SpeechRecognitionTask> m_recognitionTask;
    MediaTimer m_silenceTimer;
    std::optional<double> m_lastSoundTime;
    QString m_lastRecognizedText;
    double m_currentSilenceTimeout = initialSilenceTimeout;
    bool m_silenceActionTriggered = false;
    std::function<void()> m_onSilenceTimeout;
    std::function<void(const QString &)> m_onSilenceWithText;
    std::function<void(const PcmBuffer &)> m_onAudioBuffer;
    std::optional<AudioDevice> m_inputDevice;
    QString m_audioError;
    // The latest recording's number, counted at each start; 0 before the
    // first.
    quint64 m_session = 0;
    // Last member: released first, so that no tap runs once the rest goes.
    std::unique_ptr<SpeechAudioEngine> m_audioEngine;
};
