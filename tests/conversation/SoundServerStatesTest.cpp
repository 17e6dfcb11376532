// The microphone, speech and the settings' speech test in each state of the
// sound server: what the user reads, or that it listens. Where Qt's one
// retry is still to come, the three are used within its window, and their
// texts then follow its outcome. Each state leaves the process's connection
// to its server in a state of its own, so each row runs in a process of its
// own.

#include "SoundServerTestSupport.h"

#include "conversation/speech/SpeechAudioOutput.h"
#include "conversation/speech/SpeechSynthesisManager.h"
#include "core/Language.h"

#include <ostream>

namespace {
using namespace SoundServerTexts;

enum class ServerState {
    up,
    goneBeforeFirstUse,       // gone before the process made any sound
    goneWhileIdle,            // gone while nothing played; Qt's retry failed
    goneWhileListening,       // gone while listening; the retry is to come
    backWithinTheRetry,       // gone while listening and back at once
    backAfterTheRetry,        // gone while listening, back after the retry
};

// What pressing the microphone does.
enum class Microphone { listens, asksForARestart, waitsThenListens, waitsThenAsksForARestart };

struct Row
{
    const char *name;
    ServerState state;
    Microphone microphone;
    QString speechAtFirst;    // what speech and the settings' test say as they start
    QString speechAfterwards; // the same once the retry's outcome is known
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

class SoundServerStatesTest : public OwnSoundServerVoiceTest, public ::testing::WithParamInterface<Row>
{
protected:
    // The server in the row's state, and the voice dialogue made.
    [[nodiscard]] ::testing::AssertionResult arrange(ServerState state)
    {
        switch (state) {
        case ServerState::up:
            makeVoiceModel();
            return ::testing::AssertionSuccess();
        case ServerState::goneBeforeFirstUse:
            if (!server().stop())
                return ::testing::AssertionFailure() << "the server did not stop";
            makeVoiceModel();
            return ::testing::AssertionSuccess();
        case ServerState::goneWhileIdle:
            return goneWhileIdle();
        case ServerState::goneWhileListening:
        case ServerState::backWithinTheRetry:
        case ServerState::backAfterTheRetry:
            return goneWhileListening(state);
        }
        return ::testing::AssertionFailure() << "no such state";
    }

private:
    ::testing::AssertionResult goneWhileIdle()
    {
        makeVoiceModel();
        // A sound played to its end: Qt is connected, and nothing plays as
        // the server goes.
        SpeechAudioOutput speakers(SpeechAudioOutput::Mode::speakers);
        bool finished = false;
        QObject::connect(&speakers, &SpeechAudioOutput::finished, &speakers, [&] { finished = true; });
        speakers.begin();
        speakers.append(tone(0.2));
        speakers.endOfInput();
        if (!waitUntil([&] { return finished; }) || !speakers.deviceError().isEmpty())
            return ::testing::AssertionFailure() << "no sound first: " << speakers.deviceError().toStdString();
        if (!server().stop())
            return ::testing::AssertionFailure() << "the server did not stop";
        // No stream sees Qt's retry fail.
        if (!waitUntil([this] { return log.contains(retryFailed); }))
            return ::testing::AssertionFailure() << "the failed retry went unnoticed";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult goneWhileListening(ServerState state)
    {
        makeVoiceModel();
        if (::testing::AssertionResult heard = listenUntilHeard(); !heard)
            return heard;
        if (!(state == ServerState::backWithinTheRetry ? server().reopen() : server().stop()))
            return ::testing::AssertionFailure() << "the server did not go";
        if (!waitUntil([this] { return model->voiceError().has_value(); }))
            return ::testing::AssertionFailure() << "listening went on";
        if (model->voiceError() != "Voice input stopped: " + lost)
            return ::testing::AssertionFailure() << "the banner says " << model->voiceErrorText().toStdString();
        model->dismissVoiceError();
        if (state == ServerState::backAfterTheRetry) {
            if (!waitUntil([this] { return log.contains(retryFailed); }))
                return ::testing::AssertionFailure() << "the failed retry went unnoticed";
            if (!server().start())
                return ::testing::AssertionFailure() << server().error().toStdString();
        }
        return ::testing::AssertionSuccess();
    }
};

const Row rows[] = {
    {"up", ServerState::up, Microphone::listens, QString(), QString()},
    {"gone_before_first_use", ServerState::goneBeforeFirstUse, Microphone::asksForARestart, restart, restart},
    {"gone_while_idle", ServerState::goneWhileIdle, Microphone::asksForARestart, restart, restart},
    {"gone_while_listening", ServerState::goneWhileListening, Microphone::waitsThenAsksForARestart, reconnecting,
     restart},
    {"back_within_the_retry", ServerState::backWithinTheRetry, Microphone::waitsThenListens, reconnecting, QString()},
    {"back_after_the_retry", ServerState::backAfterTheRetry, Microphone::asksForARestart, restart, restart},
};
} // namespace

TEST_P(SoundServerStatesTest, TheMicrophoneSpeechAndTheSettingsTestSayWhatHelps)
{
    const Row &row = GetParam();
    ASSERT_TRUE(arrange(row.state));
    log.clear();

    // The three, one right after another.
    model->startRecording();
    ASSERT_TRUE(waitUntil([this] {
        return log.contains(micWaits) || model->isRecording() || (model->voiceError() && !model->isPreparingRecording());
    }));
    const bool micWaited = log.contains(micWaits);
    const bool preparingMeanwhile = micWaited && model->isPreparingRecording() && !model->voiceError();

    SpeechAudioOutput speech(SpeechAudioOutput::Mode::speakers);
    speech.begin();
    speech.append(tone(0.5));
    const QString speechAtFirst = speech.deviceError();

    // What the settings window's ▶ plays, and the text it shows.
    SpeechSynthesisManager settingsTest;
    settingsTest.updateText(QStringLiteral("Hello, this is how I sound."), Language::ENGLISH, true);
    ASSERT_TRUE(waitUntil([&] { return settingsTest.synthesizer().audioOutput().duration() > 0.0; }));
    const QString settingsAtFirst = settingsTest.audioOutputError();

    // Once the retry's outcome is known.
    ASSERT_TRUE(waitUntil([this] { return (model->isRecording() || model->voiceError()) && !model->isPreparingRecording(); }));
    ASSERT_TRUE(waitUntil([&] { return speech.deviceError() != reconnecting && settingsTest.audioOutputError() != reconnecting; }));

    const bool waits = row.microphone == Microphone::waitsThenListens || row.microphone == Microphone::waitsThenAsksForARestart;
    EXPECT_EQ(micWaited, waits);
    EXPECT_EQ(preparingMeanwhile, waits);
    if (row.microphone == Microphone::listens || row.microphone == Microphone::waitsThenListens) {
        EXPECT_TRUE(model->isRecording()) << model->voiceErrorText().toStdString();
        EXPECT_TRUE(waitUntil([this] { return realInput->audioLevel() > 0.0f; }));
    } else {
        EXPECT_EQ(model->voiceErrorText(), restart);
        EXPECT_FALSE(model->isRecording());
        EXPECT_FALSE(model->voiceErrorSettingsURL().isValid()); // no settings bring the server back
    }
    EXPECT_EQ(speechAtFirst, row.speechAtFirst);
    EXPECT_EQ(settingsAtFirst, row.speechAtFirst);
    EXPECT_EQ(speech.deviceError(), row.speechAfterwards);
    EXPECT_EQ(settingsTest.audioOutputError(), row.speechAfterwards);
}

INSTANTIATE_TEST_SUITE_P(States, SoundServerStatesTest, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });
