#pragma once

#include "SpeechRecognitionEngine.h"

#include <memory>

// A running recognition; cancelling it ends it without further reports.
class SpeechRecognitionTask
{
public:
    explicit SpeechRecognitionTask(std::shared_ptr<SpeechRecognitionEngine::Task> task)
        : m_task(std::move(task))
    {
    }

    void cancel() { SpeechRecognitionEngine::shared().cancel(m_task); }
    bool isCancelled() const { return m_task->isCancelled(); }

private:
    std::shared_ptr<SpeechRecognitionEngine::Task> m_task;
};
