#pragma once

#include <QString>

// A transcription reported by a recognition task: the best one so far,
// and whether the task has finished with it.
struct SpeechRecognitionResult
{
    QString bestTranscription;
    bool isFinal = false;

    bool operator==(const SpeechRecognitionResult &) const = default;
};
