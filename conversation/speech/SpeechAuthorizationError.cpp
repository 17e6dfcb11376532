/*
 * Turns a speech authorization error into its case name for log lines; anything that is not one of
 * the named cases reads "unknown".
 */
#include "SpeechAuthorizationError.h"

QString speechAuthorizationErrorName(SpeechAuthorizationError error)
{
    switch (error) {
    case SpeechAuthorizationError::microphoneDenied:
        return QStringLiteral("microphoneDenied");
    case SpeechAuthorizationError::microphoneRestricted:
        return QStringLiteral("microphoneRestricted");
    case SpeechAuthorizationError::speechRecognitionDenied:
        return QStringLiteral("speechRecognitionDenied");
    case SpeechAuthorizationError::microphoneUnavailable:
        return QStringLiteral("microphoneUnavailable");
    case SpeechAuthorizationError::soundServerLost:
        return QStringLiteral("soundServerLost");
    // Both unknown and any value outside the listed cases fall through to the return below.
    case SpeechAuthorizationError::unknown:
        break;
    }
    return QStringLiteral("unknown");
}
