#pragma once

#include "SpeechRecognitionEngine.h"

#include "platform/PcmBuffer.h"

#include <memory>

// The audio of one recognition, appended buffer by buffer as it is
// captured. A recogniser binds it to a task before any audio flows; after
// that it is used from the audio thread (append) and the main thread
// (endAudio) without further changes.
class SpeechRecognitionRequest
{
public:
    bool shouldReportPartialResults = true;

    void append(const PcmBuffer &buffer) { SpeechRecognitionEngine::shared().append(m_task, buffer); }
    void endAudio() { SpeechRecognitionEngine::shared().endAudio(m_task); }

private:
    friend class SpeechRecognizer;
    std::shared_ptr<SpeechRecognitionEngine::Task> m_task;
};
