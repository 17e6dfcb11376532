/*
 * Passes the text and the two callbacks through to the owned SpeechSynthesisManager, moving the
 * callbacks rather than copying them.
 */
#include "SpeechSynthesisOutput.h"

void SpeechSynthesisOutput::updateText(const QString &text, Language language, bool isFinal)
{
    m_manager.updateText(text, language, isFinal);
}

void SpeechSynthesisOutput::setOnSpeechFinished(std::function<void()> callback)
{
    m_manager.setOnSpeechFinished(std::move(callback));
}

void SpeechSynthesisOutput::setOnAudioBuffer(std::function<void(const PcmBuffer &)> callback)
{
    m_manager.setOnAudioBuffer(std::move(callback));
}
