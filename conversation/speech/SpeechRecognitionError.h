#pragma once

#include <QString>

// A failure reported by a recognition task.
struct SpeechRecognitionError
{
    // The code of a model that could not be loaded.
    static constexpr int modelUnavailable = 1;

    QString description;
    int code = 0;

    bool operator==(const SpeechRecognitionError &) const = default;
};
