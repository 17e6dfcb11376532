#pragma once

#include "conversation/controls/ControlsDependencies.h"
#include "conversation/controls/SpeechInput.h"
#include "conversation/controls/SpeechOutput.h"

#include "platform/PcmBuffer.h"
#include "scene/Morpher.h"
#include "scene/SceneNode.h"
#include "stage/AnimationStateHelper.h"
#include "stage/AudioLipSync.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/DialogAnimator.h"
#include "stage/FacialAnimationManager.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class FakeSpeechInput;
class FakeSpeechOutput;

// What the view model asked of the stage, in order: "startTextMode:<hint>",
// "startSpeechMode", "stopAllAnimations", "setSpeaking:<bool>",
// "lipSync:<frames>", "lipSyncReset"; of the speech fakes, in order:
// "authorize", "start:<language>", "stop", "resetSilence",
// "say:<text>" / "sayFinal:<text>", "stopSpeech"; what each collaborator
// was made with; and the speech fakes themselves, for the test to drive.
struct StageRecorder
{
    QStringList calls;
    QStringList speech;
    QList<std::pair<FacialAnimationManager *, AnimationStateHelper *>> animatorsMade;
    QList<std::pair<FacialAnimationManager *, float>> lipSyncsMade;
    std::function<void(const PcmBuffer &)> audioFeed; // the speech output's lip-sync consumer
    FakeSpeechInput *input = nullptr;
    FakeSpeechOutput *output = nullptr;
    int settingsOpened = 0;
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

// A recogniser the test plays: permission answers come when the test gives
// them, a start runs unless the test set a failure for it, and silence and
// failures are reported the way the real one does (it stops recording
// first).
class FakeSpeechInput : public SpeechInput
{
public:
    explicit FakeSpeechInput(StageRecorder &recorder)
        : m_recorder(recorder)
    {
        m_recorder.input = this;
    }
    ~FakeSpeechInput() override { m_recorder.input = nullptr; }

    QString recognizedText() const override { return m_text; }
    float audioLevel() const override { return 0.0f; }
    std::optional<QString> localeError() const override { return m_localeError; }
    bool isAudioEngineRunning() const override { return running; }
    bool isAudioEngineStarting() const override { return false; }
    QString audioError() const override { return m_audioError; }

    void requestAuthorization(AuthorizationCompletion completion) override
    {
        m_recorder.speech.append(QStringLiteral("authorize"));
        pendingAuthorizations.append(std::move(completion));
    }
    void startRecording(Language language) override
    {
        m_recorder.speech.append(QStringLiteral("start:") + language.rawValue());
        m_localeError = localeErrorOnStart;
        m_audioError = audioErrorOnStart.value_or(QString());
        running = !localeErrorOnStart && !audioErrorOnStart;
        // Reported from elsewhere, like the engine's: before the start's
        // outcome is published.
        if (running && failureAfterStart) {
            QMetaObject::invokeMethod(
                this, [this, reason = *failureAfterStart] { fail(reason); }, Qt::QueuedConnection);
        }
    }
    void stopRecording() override
    {
        m_recorder.speech.append(QStringLiteral("stop"));
        running = false;
    }
    void resetSilenceTracking() override { m_recorder.speech.append(QStringLiteral("resetSilence")); }
    void setOnSilenceTimeout(std::function<void()> callback) override { m_onSilenceTimeout = std::move(callback); }
    void setOnSilenceWithText(std::function<void(const QString &)> callback) override
    {
        m_onSilenceWithText = std::move(callback);
    }

    // The oldest open permission request gets its answer.
    void answer(const SpeechAuthorizationResult &result)
    {
        ASSERT_FALSE(pendingAuthorizations.isEmpty());
        pendingAuthorizations.takeFirst()(result);
    }
    void hear(const QString &text)
    {
        m_text = text;
        Q_EMIT recognizedTextChanged();
    }
    // The recording stops; then the report (without text: the time-out).
    void reportSilence(const QString &text)
    {
        running = false;
        deliverSilence(text);
    }
    // The recording ends on a failure.
    void fail(const QString &reason)
    {
        running = false;
        Q_EMIT recordingFailed(reason);
    }
    // Only the report, as one that arrives after something else happened.
    void deliverSilence(const QString &text)
    {
        if (text.isEmpty())
            m_onSilenceTimeout();
        else
            m_onSilenceWithText(text);
    }

    bool running = false;
    std::optional<QString> localeErrorOnStart;
    std::optional<QString> audioErrorOnStart;
    std::optional<QString> failureAfterStart;
    QList<AuthorizationCompletion> pendingAuthorizations;

private:
    StageRecorder &m_recorder;
    QString m_text;
    std::optional<QString> m_localeError;
    QString m_audioError;
    std::function<void()> m_onSilenceTimeout;
    std::function<void(const QString &)> m_onSilenceWithText;
};

// A synthesizer that speaks until the test says it has finished. While
// stopped it takes no text, like the real one.
class FakeSpeechOutput : public SpeechOutput
{
public:
    explicit FakeSpeechOutput(StageRecorder &recorder)
        : m_recorder(recorder)
    {
        m_recorder.output = this;
    }
    ~FakeSpeechOutput() override { m_recorder.output = nullptr; }

    void updateText(const QString &text, Language, bool isFinal) override
    {
        m_recorder.speech.append((isFinal ? QStringLiteral("sayFinal:") : QStringLiteral("say:")) + text);
        if (!m_stopped && !text.trimmed().isEmpty())
            speaking = true;
    }
    void stop() override
    {
        m_recorder.speech.append(QStringLiteral("stopSpeech"));
        m_stopped = true;
        speaking = false;
    }
    bool isSpeakingOrPending() const override { return speaking; }
    bool isSynthesizerSpeaking() const override { return speaking; }
    bool isStopped() const override { return m_stopped; }
    void setStopped(bool stopped) override { m_stopped = stopped; }
    void setOnSpeechFinished(std::function<void()> callback) override { m_onSpeechFinished = std::move(callback); }
    void setOnAudioBuffer(std::function<void(const PcmBuffer &)> callback) override
    {
        m_recorder.audioFeed = std::move(callback);
    }

    // All of the reply has been heard.
    void finishSpeaking()
    {
        speaking = false;
        m_onSpeechFinished();
    }

    bool speaking = false;

private:
    StageRecorder &m_recorder;
    bool m_stopped = false;
    std::function<void()> m_onSpeechFinished;
};

inline ControlsDependencies fakeDependencies(StageRecorder &recorder)
{
    ControlsDependencies dependencies;
    dependencies.makeSpeechInput = [&recorder] { return std::make_unique<FakeSpeechInput>(recorder); };
    dependencies.makeSpeechOutput = [&recorder] { return std::make_unique<FakeSpeechOutput>(recorder); };
    dependencies.makeDialogAnimator = [&recorder](FacialAnimationManager *face, AnimationStateHelper *body) {
        recorder.animatorsMade.append({face, body});
        return std::make_unique<FakeDialogAnimator>(recorder);
    };
    dependencies.makeLipSync = [&recorder](FacialAnimationManager *face, float gain) {
        recorder.lipSyncsMade.append({face, gain});
        return std::make_unique<FakeLipSync>(recorder);
    };
    dependencies.openSettings = [&recorder] { ++recorder.settingsOpened; };
    return dependencies;
}

// A coordinator with a face over a head with mouth shapes and a body
// player, and nothing on screen.
struct TestStage
{
    TestStage()
    {
        auto head = std::make_shared<SceneNode>(QStringLiteral("Wolf3D_Head"));
        head->setMorpher(std::make_shared<Morpher>(QStringList{QStringLiteral("mouthOpen"), QStringLiteral("mouthSmile")}));
        root->addChild(head);
        coordinator.setFacialAnimationManager(std::unique_ptr<FacialAnimationManager>(face));
        coordinator.setAnimationStateHelper(&helper);
    }

    float mouthOpen() const
    {
        return root->childNamed(QStringLiteral("Wolf3D_Head"))->morpher()->weight(QStringLiteral("mouthOpen"));
    }

    std::shared_ptr<SceneNode> root = std::make_shared<SceneNode>(QStringLiteral("root"));
    AvatarOverlayCoordinator coordinator{nullptr};
    FacialAnimationManager *face = new FacialAnimationManager(root);
    AnimationStateHelper helper{&coordinator};
};
