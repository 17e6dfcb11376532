#pragma once

#include "conversation/speech/SpeechAuthorizationResult.h"
#include "core/Language.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the controls view model needs of speech recognition: permissions,
// starting and stopping in a language, whether the microphone is still
// opening, the transcript, the level and the language error it mirrors, why
// the microphone could not be recorded, the two silence callbacks and the
// report of a recording that a failure ended (main thread).
// SpeechRecognitionInput serves it from SpeechRecognitionManager; tests
// give the view model their own.
class SpeechInput : public QObject
{
    Q_OBJECT

public:
    using AuthorizationCompletion = std::function<void(const SpeechAuthorizationResult &)>;

    using QObject::QObject;

    virtual QString recognizedText() const = 0;
    virtual float audioLevel() const = 0;
    virtual std::optional<QString> localeError() const = 0;
    virtual bool isAudioEngineRunning() const = 0;
    // The microphone was asked for and has not yet opened (or failed to):
    // audioEngineStartingChanged() comes when it has.
    virtual bool isAudioEngineStarting() const = 0;
    // Why the last recording could not start (no microphone, or one that
    // would not open); empty otherwise.
    virtual QString audioError() const = 0;

    virtual void requestAuthorization(AuthorizationCompletion completion) = 0;
    virtual void startRecording(Language language) = 0;
    virtual void stopRecording() = 0;
    virtual void resetSilenceTracking() = 0;

    virtual void setOnSilenceTimeout(std::function<void()> callback) = 0;
    virtual void setOnSilenceWithText(std::function<void(const QString &)> callback) = 0;

Q_SIGNALS:
    void recognizedTextChanged();
    void audioLevelChanged();
    void localeErrorChanged();
    void audioEngineStartingChanged();
    // A running recording ended on a failure (a recognition error, the
    // microphone gone), not by a stop or a silence report.
    void recordingFailed(const QString &reason);
};
