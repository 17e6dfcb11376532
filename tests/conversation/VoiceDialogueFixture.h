#pragma once

#include "ControlsFakes.h"

#include "conversation/controls/ControlsViewModel.h"
#include "conversation/controls/SpeechRecognitionInput.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// The voice dialogue on driven time: the recogniser and the synthesizer are
// played by the test, the stage records what it is asked. Its steps answer
// whether they came through; a test that leaves an answer unchecked does not
// build (tests treat -Wunused-result as an error).
class VoiceDialogueFixture
{
protected:
    void makeModel(ControlsDependencies dependencies)
    {
        model = std::make_unique<ControlsViewModel>(std::move(dependencies));
        model->setCoordinator(&stage.coordinator);
        model->setupDialogAnimationController();
        recorder.calls.clear();
    }

    FakeSpeechInput &input() { return *recorder.input; }
    FakeSpeechOutput &output() { return *recorder.output; }

    // The real recogniser in place of the fake, on the sound server's
    // microphone.
    void useRealRecogniser(ControlsDependencies &dependencies)
    {
        dependencies.makeSpeechInput = [this] {
            auto recogniser = std::make_unique<SpeechRecognitionInput>();
            realInput = recogniser.get();
            return recogniser;
        };
    }

    // The microphone button, with the real recogniser, until it hears sound.
    [[nodiscard]] ::testing::AssertionResult listenUntilHeard()
    {
        model->startRecording();
        if (!waitUntil([this] { return model->isRecording(); }))
            return ::testing::AssertionFailure() << "not listening; the banner says \""
                                                 << model->voiceErrorText().toStdString() << '"';
        if (!waitUntil([this] { return realInput->audioLevel() > 0.0f; }))
            return ::testing::AssertionFailure() << "listening, but nothing heard";
        return ::testing::AssertionSuccess();
    }

    // The microphone button with the permissions granted: listening.
    [[nodiscard]] ::testing::AssertionResult listen()
    {
        model->startRecording();
        input().answer(SpeechAuthorizationResult::success());
        timers.flush();
        if (!model->isRecording() || model->isPreparingRecording())
            return ::testing::AssertionFailure() << "not listening (recording " << model->isRecording()
                                                 << ", preparing " << model->isPreparingRecording() << ')';
        return ::testing::AssertionSuccess();
    }

    // The speech ends; listening resumes 0.12 s later.
    void finishSpeaking()
    {
        output().finishSpeaking();
        timers.advance(ControlsViewModel::resumeListeningDelay);
        timers.flush();
    }

    // A list's last entry, or an empty text for an empty list: a failed
    // check, not a crash.
    static QString lastOf(const QStringList &list) { return list.isEmpty() ? QString() : list.last(); }

    // The replies' texts as the synthesizer was given them.
    QStringList spoken() const
    {
        QStringList texts;
        for (const QString &call : recorder.speech) {
            if (call.startsWith(QLatin1String("say")))
                texts.append(call);
        }
        return texts;
    }

    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    StageRecorder recorder;
    TestStage stage;
    std::unique_ptr<ControlsViewModel> model;
    SpeechRecognitionInput *realInput = nullptr; // with useRealRecogniser()
};
