#pragma once

#include <QString>

// Why speech input may not run. The view model words what the user sees.
enum class SpeechAuthorizationError {
    microphoneDenied,
    microphoneRestricted,
    speechRecognitionDenied,
    // The system has no audio input at all: no permission can help.
    microphoneUnavailable,
    // The connection to the sound server is lost: only a restart helps.
    soundServerLost,
    unknown,
};

// The case's name as written here ("microphoneDenied"), for log lines.
QString speechAuthorizationErrorName(SpeechAuthorizationError error);
