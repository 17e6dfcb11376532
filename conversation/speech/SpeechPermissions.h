#pragma once

#include <functional>
#include <optional>

class QObject;

// The permissions that speech input asks for. A Linux desktop has no
// per-application consent for the microphone or for speech recognition:
// the microphone counts as authorized while the sound server offers an
// audio input (and as unavailable without one, or as soundServerLost when
// the server cannot be reached or does not answer), and recognition as
// authorized. Asked on the main thread, once the sound server's connection
// has settled (whenMicrophoneKnown). Answers arrive on a thread of their
// own, as a system prompt's would.
class SpeechPermissions
{
public:
    enum class MicrophoneStatus { notDetermined, restricted, denied, authorized, unavailable, soundServerLost };
    // The recognition answer's numeric values.
    enum RecognitionStatus { notDetermined = 0, denied = 1, restricted = 2, authorized = 3 };

    // Runs `then` on the main thread, while `context` lives, once
    // microphoneStatus() can tell: the sound server connected or could not.
    static void whenMicrophoneKnown(QObject *context, std::function<void()> then);
    static MicrophoneStatus microphoneStatus();
    static void requestMicrophoneAccess(std::function<void(bool granted)> answer);
    static void requestRecognitionAuthorization(std::function<void(int status)> answer);

    // Fixed answers in place of the system's, for tests.
    struct Answers
    {
        MicrophoneStatus microphoneStatus = MicrophoneStatus::authorized;
        bool microphoneGranted = true;
        int recognitionStatus = authorized;
    };
    static void setAnswersForTesting(std::optional<Answers> answers);
};
