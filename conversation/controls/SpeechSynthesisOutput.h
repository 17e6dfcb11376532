#pragma once

#include "SpeechOutput.h"

#include "conversation/speech/SpeechSynthesisManager.h"

// SpeechOutput over the real synthesizer, speaking through the speakers.
class SpeechSynthesisOutput : public SpeechOutput
{
public:
    SpeechSynthesisOutput() = default;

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
