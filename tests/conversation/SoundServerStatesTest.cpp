// The microphone, speech and the settings' speech test in each state of the
// sound server: what the user reads, or that it listens and plays. Each use
// connects anew where the connection is gone, so a server that is back is
// used again; one that hangs costs the user a wait that ends with advice,
// and never freezes the program. Each row leaves the process's connection in
// a state of its own, so each runs in a process of its own.

#include "SoundServerTestSupport.h"

#include "conversation/speech/SpeechAudioOutput.h"
#include "conversation/speech/SpeechSynthesisManager.h"
#include "core/Language.h"

#include <QTimer>

#include <ostream>

namespace {
using namespace SoundServerTexts;

enum class ServerState {
    up,
    upWithoutAMicrophone,
    goneBeforeFirstUse,
    goneWhileIdle,            // gone after a sound, while nothing played
    goneWhileListening,
    backAtOnce,               // gone while listening and back at once
    backLater,                // gone while listening, back after a press found it gone
    lostAgainAfterComingBack, // back at once, listened again, and lost again
    hungBeforeFirstUse,
    hungWhileIdle,      // hung after a sound, for longer than libpulse waits for an answer
    hungWhileListening, // hung while listening: its microphone stops delivering
};

struct Row
{
    const char *name;
    ServerState state;
    QString microphone; // the banner after the press; empty: it listens
    QString speech;     // what speech and the settings' test say; empty: they play
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

bool hangs(ServerState state)
{
    return state == ServerState::hungBeforeFirstUse || state == ServerState::hungWhileIdle
           || state == ServerState::hungWhileListening;
}

class SoundServerStatesTest : public OwnSoundServerVoiceTest, public ::testing::WithParamInterface<Row>
{
protected:
    void TearDown() override
    {
        // Whatever failed, the server is let go on, so that it can end.
        server().resume();
        OwnSoundServerVoiceTest::TearDown();
    }

    // The server in the row's state, and the voice dialogue made.
    [[nodiscard]] ::testing::AssertionResult arrange(ServerState state)
    {
        switch (state) {
        case ServerState::up:
            makeVoiceModel();
            return ::testing::AssertionSuccess();
        case ServerState::upWithoutAMicrophone:
            if (!server().removeMicrophone())
                return ::testing::AssertionFailure() << "the microphone stayed";
            makeVoiceModel();
            return ::testing::AssertionSuccess();
        case ServerState::goneBeforeFirstUse:
        case ServerState::hungBeforeFirstUse:
            if (!(state == ServerState::hungBeforeFirstUse ? server().pause() : server().stop()))
                return ::testing::AssertionFailure() << "the server did not go";
            makeVoiceModel();
            return ::testing::AssertionSuccess();
        case ServerState::goneWhileIdle:
        case ServerState::hungWhileIdle:
            return afterASound(state == ServerState::hungWhileIdle);
        case ServerState::goneWhileListening:
        case ServerState::backAtOnce:
        case ServerState::backLater:
            return lostWhileListening(state == ServerState::backAtOnce);
        case ServerState::lostAgainAfterComingBack:
            if (::testing::AssertionResult lost = lostWhileListening(true); !lost)
                return lost;
            // The second loss is seen as the first was.
            return lostWhileListening(true);
        case ServerState::hungWhileListening:
            return hungWhileListening();
        }
        return ::testing::AssertionFailure() << "no such state";
    }

    // After the row's press: the server back where it went, for the rows
    // that bring it back.
    [[nodiscard]] ::testing::AssertionResult bringBack(ServerState state)
    {
        if (state == ServerState::backLater && !server().start())
            return ::testing::AssertionFailure() << server().error().toStdString();
        if (hangs(state)) {
            if (state == ServerState::hungWhileIdle) {
                // Well past the 30 s that libpulse waits for any answer,
                // from the moment it hung.
                constexpr qint64 hang = 45000;
                if (const qint64 hungFor = m_hungSince.elapsed(); hungFor < hang)
                    processEventsFor(std::chrono::milliseconds(hang - hungFor));
            }
            if (!server().resume())
                return ::testing::AssertionFailure() << "the server did not go on";
        }
        return ::testing::AssertionSuccess();
    }

    QElapsedTimer m_hungSince;

private:
    ::testing::AssertionResult afterASound(bool hang)
    {
        makeVoiceModel();
        // A sound played to its end: connected, and nothing plays as the
        // server goes.
        SpeechAudioOutput speakers(SpeechAudioOutput::Mode::speakers);
        bool finished = false;
        QObject::connect(&speakers, &SpeechAudioOutput::finished, &speakers, [&] { finished = true; });
        speakers.begin();
        speakers.append(tone(0.2));
        speakers.endOfInput();
        if (!waitUntil([&] { return finished; }) || !speakers.deviceError().isEmpty())
            return ::testing::AssertionFailure() << "no sound first: " << speakers.deviceError().toStdString();
        // Stopped, or ended and gone (stop() waits for the daemon's end).
        if (!(hang ? server().pause() : server().stop()))
            return ::testing::AssertionFailure() << "the server did not go";
        m_hungSince.start();
        return ::testing::AssertionSuccess();
    }

    // Listening, the server goes (and comes back at once), and voice mode
    // ends with the banner, each line of it once.
    ::testing::AssertionResult lostWhileListening(bool backAtOnce)
    {
        if (!model)
            makeVoiceModel();
        if (::testing::AssertionResult heard = listenUntilHeard(); !heard)
            return heard;
        log.clear();
        if (!(backAtOnce ? server().reopen() : server().stop()))
            return ::testing::AssertionFailure() << "the server did not go";
        if (!waitUntil([this] { return model->voiceError().has_value(); }))
            return ::testing::AssertionFailure() << "listening went on";
        if (model->voiceError() != "Voice input stopped: " + lost)
            return ::testing::AssertionFailure() << "the banner says " << model->voiceErrorText().toStdString();
        if (log.count("❌ Audio input failed: " + lost) != 1 || log.count("❌ Распознавание речи прервано: " + lost) != 1)
            return ::testing::AssertionFailure() << "the loss was not told once:\n" << log.lines().join('\n').toStdString();
        model->dismissVoiceError();
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult hungWhileListening()
    {
        makeVoiceModel();
        if (::testing::AssertionResult heard = listenUntilHeard(); !heard)
            return heard;
        if (!server().pause())
            return ::testing::AssertionFailure() << "the server did not stop";
        m_hungSince.start();
        if (!waitUntil([this] { return model->voiceError().has_value(); }))
            return ::testing::AssertionFailure() << "listening went on";
        const QString stalled = "Voice input stopped: The audio input \"Microphone\" stopped delivering sound";
        if (model->voiceError() != stalled)
            return ::testing::AssertionFailure() << "the banner says " << model->voiceErrorText().toStdString();
        model->dismissVoiceError();
        return ::testing::AssertionSuccess();
    }
};

const Row rows[] = {
    {"up", ServerState::up, QString(), QString()},
    {"up_without_a_microphone", ServerState::upWithoutAMicrophone, noMicrophone, QString()},
    {"gone_before_first_use", ServerState::goneBeforeFirstUse, unreachable, unreachable},
    {"gone_while_idle", ServerState::goneWhileIdle, unreachable, unreachable},
    {"gone_while_listening", ServerState::goneWhileListening, unreachable, unreachable},
    {"back_at_once", ServerState::backAtOnce, QString(), QString()},
    {"back_later", ServerState::backLater, unreachable, unreachable},
    {"lost_again_after_coming_back", ServerState::lostAgainAfterComingBack, QString(), QString()},
    {"hung_before_first_use", ServerState::hungBeforeFirstUse, notAnswering, notAnswering},
    {"hung_while_idle", ServerState::hungWhileIdle, notAnswering, notAnswering},
    {"hung_while_listening", ServerState::hungWhileListening, notAnswering, notAnswering},
};
} // namespace

TEST_P(SoundServerStatesTest, TheMicrophoneSpeechAndTheSettingsTestSayWhatHelps)
{
    const Row &row = GetParam();
    ASSERT_TRUE(arrange(row.state));
    log.clear();

    // The main thread keeps turning while the three wait for the server.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);

    // The three, one right after another; the press shows that it waits.
    model->startRecording();
    EXPECT_TRUE(model->isPreparingRecording());
    EXPECT_FALSE(model->voiceError());

    auto speech = std::make_unique<SpeechAudioOutput>(SpeechAudioOutput::Mode::speakers);
    speech->begin();
    speech->append(tone(0.5));

    // What the settings window's ▶ plays, and the text it shows.
    auto settingsTest = std::make_unique<SpeechSynthesisManager>();
    settingsTest->updateText(QStringLiteral("Hello, this is how I sound."), Language::ENGLISH, true);
    const auto settled = [](const SpeechAudioOutput &output, const QString &error) {
        return !error.isEmpty() || output.playbackPosition() > 0.0;
    };

    ASSERT_TRUE(waitUntil([&] {
        return (model->isRecording() || model->voiceError()) && !model->isPreparingRecording()
               && settled(*speech, speech->deviceError())
               && settled(settingsTest->synthesizer().audioOutput(), settingsTest->audioOutputError());
    }));
    ticker.stop();
    if (hangs(row.state)) {
        // The wait lasted SoundServer's answer limit (5 s): a main thread
        // that waited with it would have missed nearly every tick.
        EXPECT_GE(ticks, 20);
    }
    if (row.microphone.isEmpty()) {
        EXPECT_TRUE(model->isRecording()) << model->voiceErrorText().toStdString();
        EXPECT_TRUE(waitUntil([this] { return realInput->audioLevel() > 0.0f; }));
    } else {
        EXPECT_EQ(model->voiceErrorText(), row.microphone);
        EXPECT_FALSE(model->isRecording());
        EXPECT_FALSE(model->voiceErrorSettingsURL().isValid()); // no settings bring the server back
    }
    EXPECT_EQ(speech->deviceError(), row.speech);
    EXPECT_EQ(settingsTest->audioOutputError(), row.speech);

    // Quitting: everything lets go at once, whatever the server does.
    model->stopVoiceMode();
    speech.reset();
    settingsTest.reset();
    if (row.microphone.isEmpty())
        return;

    // Once the server is back (or answers again), the next press listens
    // and speech plays.
    ASSERT_TRUE(bringBack(row.state));
    const bool back = row.state == ServerState::backLater || hangs(row.state);
    if (!back)
        return;
    model->dismissVoiceError();
    ASSERT_TRUE(listenUntilHeard());
    SpeechAudioOutput speakers(SpeechAudioOutput::Mode::speakers);
    speakers.begin();
    speakers.append(tone(0.5));
    ASSERT_TRUE(waitUntil([&] { return settled(speakers, speakers.deviceError()); }));
    EXPECT_EQ(speakers.deviceError(), QString());
}

INSTANTIATE_TEST_SUITE_P(States, SoundServerStatesTest, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });
