#pragma once

#include <functional>
#include <optional>

// The permissions that speech input asks for. A Linux desktop has no
// per-application consent for the microphone or for speech recognition:
// the microphone counts as authorized while the system offers an audio
// input (and as unavailable without one, or as soundServerLost when the
// list is empty because the sound server's connection is gone or was never
// made), and recognition as authorized. Asked on the main thread.
// Answers arrive on a thread of their own, as a system prompt's would.
class SpeechPermissions
{
public:
    enum class MicrophoneStatus { notDetermined, restricted, denied, authorized, unavailable, soundServerLost };
    // The recognition answer's numeric values.
    enum RecognitionStatus { notDetermined = 0, denied = 1, restricted = 2, authorized = 3 };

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
