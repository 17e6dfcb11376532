/*
 * Forwards SpeechInput's queries, commands and signals to the SpeechRecognitionManager it owns;
 * the manager's starting-state signal is re-emitted as audioEngineStartingChanged.
 */
#include "SpeechRecognitionInput.h"

SpeechRecognitionInput::SpeechRecognitionInput(QObject *parent)
    : SpeechInput(parent)
{
    connect(&m_manager, &SpeechRecognitionManager::recognizedTextChanged, this, &SpeechInput::recognizedTextChanged);
    connect(&m_manager, &SpeechRecognitionManager::audioLevelChanged, this, &SpeechInput::audioLevelChanged);
    connect(&m_manager, &SpeechRecognitionManager::localeErrorChanged, this, &SpeechInput::localeErrorChanged);
    connect(&m_manager, &SpeechRecognitionManager::recordingFailed, this, &SpeechInput::recordingFailed);
    // Pairs with isAudioEngineStarting, which reads the manager's isStartingRecording.
    connect(&m_manager, &SpeechRecognitionManager::isStartingRecordingChanged, this,
            &SpeechInput::audioEngineStartingChanged);
}

void SpeechRecognitionInput::requestAuthorization(AuthorizationCompletion completion)
{
    // The completion and the silence callbacks are moved on to the manager unchanged.
    m_manager.requestAuthorization(std::move(completion));
}

void SpeechRecognitionInput::setOnSilenceTimeout(std::function<void()> callback)
{
    m_manager.setOnSilenceTimeout(std::move(callback));
}

void SpeechRecognitionInput::setOnSilenceWithText(std::function<void(const QString &)> callback)
{
    m_manager.setOnSilenceWithText(std::move(callback));
}
