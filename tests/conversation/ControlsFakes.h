#pragma once

#include "conversation/controls/ControlsDependencies.h"
#include "conversation/controls/SpeechInput.h"
#include "conversation/controls/SpeechOutput.h"

#include "platform/PcmBuffer.h"
#include "stage/AudioLipSync.h"
#include "stage/DialogAnimator.h"

#include <QList>
#include <QStringList>

#include <memory>

class AnimationStateHelper;
class FacialAnimationManager;

// What the view model asked of the stage and the speech fakes, in order:
// "startTextMode:<hint>", "stopAllAnimations", "setSpeaking:<bool>",
// "lipSync:<frames>", "lipSyncReset"; and what each collaborator was made
// with.
struct StageRecorder
{
    QStringList calls;
    QList<std::pair<FacialAnimationManager *, AnimationStateHelper *>> animatorsMade;
    QList<std::pair<FacialAnimationManager *, float>> lipSyncsMade;
    std::function<void(const PcmBuffer &)> audioFeed; // the speech output's lip-sync consumer
};

class FakeDialogAnimator : public DialogAnimator
{
public:
    explicit FakeDialogAnimator(StageRecorder &recorder)
        : m_recorder(recorder)
    {
    }
    void startTextMode(const std::optional<QString> &hint) override
    {
        m_recorder.calls.append(QStringLiteral("startTextMode:") + hint.value_or(QStringLiteral("<none>")));
    }
    void startSpeechMode() override { m_recorder.calls.append(QStringLiteral("startSpeechMode")); }
    void setSpeaking(bool speaking) override
    {
        m_recorder.calls.append(speaking ? QStringLiteral("setSpeaking:true") : QStringLiteral("setSpeaking:false"));
    }
    void stopAllAnimations() override { m_recorder.calls.append(QStringLiteral("stopAllAnimations")); }

private:
    StageRecorder &m_recorder;
};

class FakeLipSync : public AudioLipSync
{
public:
    explicit FakeLipSync(StageRecorder &recorder)
        : m_recorder(recorder)
    {
    }
    void processAudioBuffer(const PcmBuffer &buffer) override
    {
        m_recorder.calls.append(QStringLiteral("lipSync:%1").arg(buffer.frameCount()));
    }
    void reset() override { m_recorder.calls.append(QStringLiteral("lipSyncReset")); }

private:
    StageRecorder &m_recorder;
};

class FakeSpeechInput : public SpeechInput
{
public:
    QString recognizedText() const override { return {}; }
    float audioLevel() const override { return 0.0f; }
    std::optional<QString> localeError() const override { return std::nullopt; }
    bool isAudioEngineRunning() const override { return false; }
    void requestAuthorization(AuthorizationCompletion) override {}
    void startRecording(Language) override {}
    void stopRecording() override {}
    void resetSilenceTracking() override {}
    void setOnSilenceTimeout(std::function<void()>) override {}
    void setOnSilenceWithText(std::function<void(const QString &)>) override {}
};

class FakeSpeechOutput : public SpeechOutput
{
public:
    explicit FakeSpeechOutput(StageRecorder &recorder)
        : m_recorder(recorder)
    {
    }
    void updateText(const QString &, Language, bool) override {}
    void stop() override {}
    bool isSpeakingOrPending() const override { return false; }
    bool isSynthesizerSpeaking() const override { return false; }
    bool isStopped() const override { return false; }
    void setStopped(bool) override {}
    void setOnSpeechFinished(std::function<void()>) override {}
    void setOnAudioBuffer(std::function<void(const PcmBuffer &)> callback) override
    {
        m_recorder.audioFeed = std::move(callback);
    }

private:
    StageRecorder &m_recorder;
};

inline ControlsDependencies fakeDependencies(StageRecorder &recorder)
{
    ControlsDependencies dependencies;
    dependencies.makeSpeechInput = [] { return std::make_unique<FakeSpeechInput>(); };
    dependencies.makeSpeechOutput = [&recorder] { return std::make_unique<FakeSpeechOutput>(recorder); };
    dependencies.makeDialogAnimator = [&recorder](FacialAnimationManager *face, AnimationStateHelper *body) {
        recorder.animatorsMade.append({face, body});
        return std::make_unique<FakeDialogAnimator>(recorder);
    };
    dependencies.makeLipSync = [&recorder](FacialAnimationManager *face, float gain) {
        recorder.lipSyncsMade.append({face, gain});
        return std::make_unique<FakeLipSync>(recorder);
    };
    return dependencies;
}
