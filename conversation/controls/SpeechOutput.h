#pragma once

#include "core/Language.h"

#include <QString>

#include <functional>

class PcmBuffer;

// What the controls view model needs of speech synthesis: the streamed
// reply text, the stop, the speaking state, the end-of-speech callback and
// the lip-sync feed (main thread). SpeechSynthesisOutput serves it from
// SpeechSynthesisManager; tests give the view model their own.
class SpeechOutput
{
public:
    virtual ~SpeechOutput() = default;

    // The whole reply so far, its language, and whether it is complete.
    virtual void updateText(const QString &text, Language language, bool isFinal) = 0;
    virtual void stop() = 0;
    virtual bool isSpeakingOrPending() const = 0;
    virtual bool isSynthesizerSpeaking() const = 0;
    virtual bool isStopped() const = 0;
    virtual void setStopped(bool stopped) = 0;

    virtual void setOnSpeechFinished(std::function<void()> callback) = 0;
    virtual void setOnAudioBuffer(std::function<void(const PcmBuffer &)> callback) = 0;
};
