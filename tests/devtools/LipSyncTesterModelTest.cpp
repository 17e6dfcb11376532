/*
 * Checks the lip-sync tester with a ManualMediaClock and ManualMediaTimers in place of real time,
 * reading the attached avatar face's jawOpen weight to see the mouth move. Tests cover the
 * starting state and input gain, single and looping speech passes, passes that refuse to start,
 * permission answers that refuse or arrive after they were called off, microphone-driven lip sync
 * that follows a newly attached scene, and the silence timeout. Tests that need the microphone
 * skip when no settled audio input exists, and TearDown resets permission and capture-volume
 * overrides and settings so nothing carries into the next test.
 */
#include "../stage/StageFixtures.h"

#include "conversation/speech/SpeechAudioEngine.h"
#include "conversation/speech/SpeechPermissions.h"
#include "conversation/speech/SpeechRecognitionManager.h"
#include "conversation/speech/SpeechSynthesisManager.h"
#include "devtools/lipsync_tester/LipSyncTesterModel.h"
#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "scene/Scene.h"
#include "stage/FacialAnimationManager.h"
#include "stage/StreamingLipSyncController.h"
#include "support/SoundDevices.h"
#include "support/TestSupport.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {
// The tester on driven time: speech renders for real and plays silently as
// the test moves the clock; the microphone is the test environment's sine.
class LipSyncTesterModelTest : public ::testing::Test
{
protected:
    // The model is cleaned up before the overrides are reset and QSettings cleared, so the next
    // test starts from default permission answers and capture volume.
    void TearDown() override
    {
        model.cleanup();
        SpeechPermissions::setAnswersForTesting(std::nullopt);
        SpeechAudioEngine::setCaptureVolumeForTesting(std::nullopt);
        QSettings().clear();
    }

    // Each scene is kept in scenes as well as handed to the model, so earlier faces stay alive for
    // the whole test while the model moves on to the newest one.
    std::shared_ptr<Scene> attachFace()
    {
        auto scene = makeAvatarScene();
        scenes.push_back(scene);
        model.attachScene(scene);
        return scene;
    }

    // Reads the current face's jawOpen blend-shape weight; the tests take 0 as a closed mouth.
    float jaw() const { return model.facialManager()->blendShapeWeight(QStringLiteral("jawOpen")); }

    // Plays the running pass to its end (or until it is replaced); returns
    // the widest the jaw opened.
    float playPass()
    {
        // The pass is remembered so the loop stops as soon as a looping tester swaps in the next
        // pass's manager.
        SpeechSynthesisManager *pass = model.ttsManager();
        float widest = 0.0f;
        // The 400-step cap bounds the loop even if a pass never ends; each idle step moves the
        // clock 50 ms.
        for (int step = 0; step < 400 && model.isTtsPlaying() && model.ttsManager() == pass; ++step) {
            // While the synthesizer is not speaking, the clock moves on so the next piece can
            // begin.
            if (!pass->isSynthesizerSpeaking()) {
                timers.advance(0.05);
                continue;
            }
            SpeechAudioOutput &output = pass->synthesizer().audioOutput();
            // Rendering runs in real time, not on the manual clock, so the test waits up to ten
            // seconds for all of a piece's audio before stepping through it.
            if (!waitUntil([&] { return output.hasAllInput(); }, 10s)) {
                ADD_FAILURE() << "the piece was never rendered";
                break;
            }
            // Steps the clock one 60 Hz frame at a time across the rendered duration, sampling the
            // jaw after each frame; a 2-second piece takes 120 steps.
            for (double heard = 0.0; heard < output.duration(); heard += 1.0 / 60.0) {
                timers.advance(1.0 / 60.0);
                widest = std::max(widest, jaw());
            }
        }
        return widest;
    }

    // Tests that need the microphone skip when the environment reports no settled audio input.
    static bool hasMicrophone() { return !settledAudioInputs().isEmpty(); }

    ManualMediaClock clock;
    // Time stands still until a test calls advance or flush on these timers, which are built on
    // the clock above.
    ManualMediaTimers timers{clock};
    // Captures log lines so tests can look for the tester's warnings and errors.
    LogCapture log;
    std::vector<std::shared_ptr<Scene>> scenes;
    // Declared last, so it is built after and destroyed before the clock, timers, log capture and
    // scenes.
    LipSyncTesterModel model{SpeechAudioOutput::Mode::timed};
};
} // namespace

TEST_F(LipSyncTesterModelTest, StartsIdleWithTheSampleSentence)
{
    EXPECT_EQ(model.ttsText(), QStringLiteral("Здорово, что всё отлично! Хороший сон особенно важен в такое время — желаю "
                                              "крепко выспаться. Хотел бы, чтобы я помог чем-то перед сном?"));
    // The length is pinned as well: 135 UTF-16 units.
    EXPECT_EQ(model.ttsText().size(), 135);
    // The gain starts at 0.3, and there is no lip-sync controller until a face is attached.
    EXPECT_EQ(model.inputGain(), 0.3f);
    EXPECT_FALSE(model.isListening());
    EXPECT_FALSE(model.isTtsPlaying());
    EXPECT_EQ(model.lipSyncController(), nullptr);

    // A face takes the gain of its time; the gain control moves the current one.
    model.setInputGain(1.5f);
    // Attaching a face creates the controller, which takes the 1.5 set beforehand.
    attachFace();
    EXPECT_EQ(model.lipSyncController()->inputGain(), 1.5f);
    // Later changes reach the existing controller directly.
    model.setInputGain(4.0f);
    EXPECT_EQ(model.lipSyncController()->inputGain(), 4.0f);
}

TEST_F(LipSyncTesterModelTest, TheSampleSentenceMovesTheMouthOnce)
{
    attachFace();
    model.speakOnce(Language::RUSSIAN);
    EXPECT_TRUE(model.isTtsPlaying());
    EXPECT_EQ(model.ttsManager()->currentLanguage(), Language::RUSSIAN);
    // A jaw opened past 0.1 shows the spoken sentence reached the face.
    EXPECT_GT(playPass(), 0.1f);
    EXPECT_FALSE(model.isTtsPlaying());
    // Flushing the pending timers after playback lets the face settle, so the jaw then reads
    // exactly 0.
    timers.flush();
    EXPECT_EQ(jaw(), 0.0f); // closed at the end
}

TEST_F(LipSyncTesterModelTest, ALoopSpeaksTheTextAgainUntilStopped)
{
    attachFace();
    model.setTtsText(QStringLiteral("Hello there."));
    model.startTtsLoop(Language::ENGLISH);
    SpeechSynthesisManager *first = model.ttsManager();
    // Pressing a start again neither restarts nor ends the loop.
    model.speakOnce(Language::ENGLISH);
    EXPECT_EQ(model.ttsManager(), first);
    EXPECT_TRUE(model.isTtsLooping());

    // An edit is spoken from the next pass on.
    model.setTtsText(QStringLiteral("Good morning."));
    EXPECT_EQ(first->lastReceivedText(), QStringLiteral("Hello there."));
    playPass();
    EXPECT_TRUE(model.isTtsPlaying());
    // playPass returns as soon as the manager changes, so here the loop has begun a second pass
    // with a new manager holding the edited text.
    ASSERT_NE(model.ttsManager(), first);
    EXPECT_EQ(model.ttsManager()->lastReceivedText(), QStringLiteral("Good morning."));
    // A new face meanwhile: the next pass speaks with it.
    attachFace();
    // The first call finishes the pass already running when the face changed; the second plays a
    // whole pass with the new face and must open its jaw.
    playPass();
    EXPECT_GT(playPass(), 0.1f);

    // stopTts ends the loop at once and drops the manager; five more seconds on the clock show
    // that no further pass begins.
    model.stopTts();
    EXPECT_FALSE(model.isTtsPlaying());
    EXPECT_EQ(model.ttsManager(), nullptr);
    timers.advance(5.0);
    EXPECT_FALSE(model.isTtsPlaying());
}

// Nothing runs, so nothing reads as running.
TEST_F(LipSyncTesterModelTest, APassWithNothingToSpeakOrNoFaceEndsAtOnce)
{
    // With no face attached, speakOnce logs a warning and starts nothing.
    model.speakOnce(Language::ENGLISH);
    EXPECT_FALSE(model.isTtsPlaying());
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ LipSyncTester: no avatar face is loaded; nothing to speak with")));

    attachFace();
    // Empty text and text of only blanks and line breaks both count as nothing to speak, so the
    // warning is logged twice.
    for (const QString &blank : {QString(), QStringLiteral("  \n ")}) {
        model.setTtsText(blank);
        model.startTtsLoop(Language::ENGLISH);
        EXPECT_FALSE(model.isTtsPlaying());
        EXPECT_FALSE(model.isTtsLooping());
    }
    EXPECT_EQ(log.count(QStringLiteral("⚠️ LipSyncTester: the text to speak is empty")), 2);

    // A loop whose text is cleared ends after the pass under way.
    model.setTtsText(QStringLiteral("Hello."));
    model.startTtsLoop(Language::ENGLISH);
    model.setTtsText(QString());
    // Clearing the text mid-loop lets the running pass finish, and no further pass starts after
    // it.
    playPass();
    timers.flush();
    EXPECT_FALSE(model.isTtsPlaying());
}

TEST_F(LipSyncTesterModelTest, ARefusedPermissionIsLoggedAndListeningStaysOff)
{
    // Overrides the permission answers so the microphone reads as denied without asking the
    // system.
    SpeechPermissions::setAnswersForTesting(SpeechPermissions::Answers{
        .microphoneStatus = SpeechPermissions::MicrophoneStatus::denied});
    model.startListening(Language::DEFAULT);
    // The answer arrives asynchronously, so the test first waits for the error prefix, then checks
    // the exact reason.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("❌ LipSyncTester: authorization failed: ")); }));
    EXPECT_TRUE(log.contains(QStringLiteral("❌ LipSyncTester: authorization failed: microphoneDenied")));
    EXPECT_FALSE(model.isListening());
    EXPECT_FALSE(model.speechManager().isRecording());
}

TEST_F(LipSyncTesterModelTest, APermissionAnsweredAfterTtsStartedStartsNothing)
{
    if (!hasMicrophone())
        GTEST_SKIP() << "no microphone in this environment";
    // Fixed default answers replace the system's, so the start waits on them rather than on a real
    // prompt.
    SpeechPermissions::setAnswersForTesting(SpeechPermissions::Answers{});
    DebugLogLines devtoolsLines{"Devtools"};
    const QString dropped = QStringLiteral("LipSyncTester: a permission answer came after its start was called off");
    attachFace();
    model.setTtsText(QStringLiteral("Hello there."));
    // speakOnce runs before the permission answer comes, calling off this start; the late answer
    // is then logged once as dropped.
    model.startListening(Language::ENGLISH); // the answer comes later
    model.speakOnce(Language::ENGLISH);
    ASSERT_TRUE(waitUntil([&] { return log.count(dropped) == 1; }));
    // Flushing timers confirms the dropped answer left listening off while speech still plays.
    timers.flush();
    EXPECT_FALSE(model.isListening());
    EXPECT_FALSE(model.speechManager().isRecording());
    EXPECT_TRUE(model.isTtsPlaying());

    // Stopping listening before the answer likewise.
    model.stopTts();
    model.startListening(Language::ENGLISH);
    model.stopListening();
    ASSERT_TRUE(waitUntil([&] { return log.count(dropped) == 2; }));
    EXPECT_FALSE(model.isListening());
    EXPECT_FALSE(model.speechManager().isRecording());
}

TEST_F(LipSyncTesterModelTest, TheMicrophoneMovesTheCurrentFace)
{
    if (!hasMicrophone())
        GTEST_SKIP() << "no microphone in this environment";
    attachFace();
    model.setTtsText(QStringLiteral("Hello there, this is a long test."));
    model.startTtsLoop(Language::ENGLISH);
    // Starting to listen ends the running loop at once and drops its manager, even before the
    // permission is answered.
    model.startListening(Language::ENGLISH);
    // Listening stops the loop first.
    EXPECT_FALSE(model.isTtsPlaying());
    EXPECT_EQ(model.ttsManager(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return model.isListening(); }));
    // The environment's sine must raise the audio level past 0.4 and the jaw past 0.1; ten seconds
    // of real time allow the microphone to open.
    ASSERT_TRUE(waitUntil([&] { return model.audioLevel() > 0.4f && jaw() > 0.1f; }, 10s));
    model.startListening(Language::ENGLISH); // already on: nothing

    // A new scene takes over with the next buffer.
    attachFace();
    // jaw() reads the newest face, so this passes only once the microphone buffers reach it.
    ASSERT_TRUE(waitUntil([&] { return jaw() > 0.1f; }, 10s));

    // TTS stops listening at once and closes the mouth.
    model.setTtsText(QStringLiteral("Hi."));
    model.speakOnce(Language::ENGLISH);
    EXPECT_FALSE(model.isListening());
    EXPECT_FALSE(model.speechManager().isRecording());
    EXPECT_TRUE(model.isTtsPlaying());
    model.stopTts();
    // After flushing timers, both the jaw and the audio level must read exactly 0.
    timers.flush();
    EXPECT_EQ(jaw(), 0.0f);
    EXPECT_EQ(model.audioLevel(), 0.0f);
}

TEST_F(LipSyncTesterModelTest, SilenceEndsListening)
{
    if (!hasMicrophone())
        GTEST_SKIP() << "no microphone in this environment";
    // Zero capture volume turns the environment's sine into silence.
    SpeechAudioEngine::setCaptureVolumeForTesting(0.0f);
    attachFace();
    model.startListening(Language::ENGLISH);
    // Its silence is counted once the microphone has opened.
    ASSERT_TRUE(waitUntil([&] { return model.isListening() && model.speechManager().isRecording(); }));
    // Counted from the moment recording starts, 29.5 seconds of silence keep listening on; the
    // next half second reaches 30 and ends it with nothing recognized.
    timers.advance(29.5);
    EXPECT_TRUE(model.isListening());
    timers.advance(0.5);
    EXPECT_FALSE(model.isListening());
    EXPECT_FALSE(model.speechManager().isRecording());
    EXPECT_EQ(model.recognizedText(), QString());
}

TEST_F(LipSyncTesterModelTest, ListeningThatCannotStartIsReported)
{
    SpeechPermissions::setAnswersForTesting(SpeechPermissions::Answers{});
    // With an empty AudioDevice there is no input to open; the failure arrives asynchronously as
    // listeningError and a log line, and isListening stays false.
    model.speechManager().setInputDevice(AudioDevice()); // no microphone at all
    model.startListening(Language::ENGLISH);
    ASSERT_TRUE(waitUntil([&] { return !model.listeningError().isEmpty(); }));
    EXPECT_EQ(model.listeningError(), QStringLiteral("No audio input device is available"));
    EXPECT_FALSE(model.isListening());
    EXPECT_TRUE(log.contains(QStringLiteral("❌ LipSyncTester: listening did not start: No audio input device is available")));
}
