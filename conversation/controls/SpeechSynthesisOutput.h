/*
 * Adapts SpeechSynthesisManager to SpeechOutput: it owns one manager, built with the chosen audio
 * mode, and forwards every call to it. manager() exposes that instance directly.
 */
#pragma once

#include "SpeechOutput.h"

#include "conversation/speech/SpeechSynthesisManager.h"

// SpeechOutput over the real synthesizer: through the speakers, or
// silently on the media clock (tests).
class SpeechSynthesisOutput : public SpeechOutput
{
public:
    // The mode is fixed at construction; the default sends the sound to the speakers.
    explicit SpeechSynthesisOutput(SpeechAudioOutput::Mode output = SpeechAudioOutput::Mode::speakers)
        : m_manager(output)
    {
    }

    // The reference stays valid as long as this object does.
    SpeechSynthesisManager &manager() { return m_manager; }

    void updateText(const QString &text, Language language, bool isFinal) override;
    void stop() override { m_manager.stop(); }
    bool isSpeakingOrPending() const override { return m_manager.isSpeakingOrPending(); }
    bool isSynthesizerSpeaking() const override { return m_manager.isSynthesizerSpeaking(); }
    bool isStopped() const override { return m_manager.isStopped(); }
    void setStopped(bool stopped) override { m_manager.setStopped(stopped); }

    void setOnSpeechFinished(std::function<void()> callback) override;
    void setOnAudioBuffer(std::function<void(const PcmBuffer &)> callback) override;

private:
    SpeechSynthesisManager m_manager;
};
