/*
 * Adapts SpeechRecognitionManager to SpeechInput by owning one manager by value and forwarding
 * each query and command to it. isAudioEngineRunning reports the manager's recording state.
 * manager() hands out that same instance to callers that need more than the interface offers.
 */
#pragma once

#include "SpeechInput.h"

#include "conversation/speech/SpeechRecognitionManager.h"

// SpeechInput over the real recogniser.
class SpeechRecognitionInput : public SpeechInput
{
    Q_OBJECT

public:
    explicit SpeechRecognitionInput(QObject *parent = nullptr);

    // The reference stays valid as long as this object, since the manager is a member.
    SpeechRecognitionManager &manager() { return m_manager; }

    QString recognizedText() const override { return m_manager.recognizedText(); }
    float audioLevel() const override { return m_manager.audioLevel(); }
    std::optional<QString> localeError() const override { return m_manager.localeError(); }
    bool isAudioEngineRunning() const override { return m_manager.isRecording(); }
    bool isAudioEngineStarting() const override { return m_manager.isStartingRecording(); }
    QString audioError() const override { return m_manager.audioError(); }

    void requestAuthorization(AuthorizationCompletion completion) override;
    void startRecording(Language language) override { m_manager.startRecording(language); }
    void stopRecording() override { m_manager.stopRecording(); }
    void resetSilenceTracking() override { m_manager.resetSilenceTracking(); }

    void setOnSilenceTimeout(std::function<void()> callback) override;
    void setOnSilenceWithText(std::function<void(const QString &)> callback) override;

private:
    SpeechRecognitionManager m_manager;
};
