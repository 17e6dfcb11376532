// A microphone going away while the avatar listens, and the sound server
// going away while it speaks, on a PulseAudio server of the test's own. The
// process keeps one connection to it, and each test ends it: each runs in a
// process of its own.

#include "SoundServerTestSupport.h"

#include "conversation/speech/SpeechAudioOutput.h"
#include "platform/MediaClock.h"
#include "platform/SoundServer.h"

#include <optional>

namespace {
using namespace SoundServerTexts;

class VoiceModeSoundServerTest : public OwnSoundServerVoiceTest
{
protected:
    void SetUp() override
    {
        OwnSoundServerVoiceTest::SetUp();
        if (!HasFatalFailure())
            makeVoiceModel();
    }
};

// A sine-wave microphone of one test's own on the test's own server,
// removed when the test ends, however it ends.
class TestMicrophone
{
public:
    TestMicrophone(const PrivateSoundServer &server, const QString &name)
        : m_server(server)
        , m_name(name)
        , m_module(server.pactl({"load-module", "module-sine-source", "source_name=" + name, "frequency=300"}))
    {
    }
    ~TestMicrophone()
    {
        if (m_module)
            m_server.pactl({"unload-module", *m_module});
    }
    TestMicrophone(const TestMicrophone &) = delete;
    TestMicrophone &operator=(const TestMicrophone &) = delete;

    bool isLoaded() const { return m_module.has_value(); }

    // The device, once the program's connection lists it.
    std::optional<AudioDevice> device() const
    {
        std::optional<AudioDevice> found;
        SoundServer::connect();
        waitUntil([&] {
            for (const AudioDevice &device : SoundServer::audioInputs()) {
                if (device.id() == m_name.toUtf8())
                    found = device;
            }
            return found.has_value();
        });
        return found;
    }

    // Unplugged: the server moves its streams to another source.
    bool unplug()
    {
        if (!m_module || !m_server.pactl({"unload-module", *m_module}))
            return false;
        m_module.reset();
        return true;
    }
    // Still there, but delivering nothing.
    bool suspend() const { return m_server.pactl({"suspend-source", m_name, "1"}).has_value(); }

private:
    const PrivateSoundServer &m_server;
    QString m_name;
    std::optional<QString> m_module;
};

using SpeechSoundServerTest = OwnSoundServerTest;
} // namespace

// A microphone unplugged while the avatar listens (its PulseAudio source
// unloaded: the server moves the stream to another source), or one that
// stops delivering sound (its source suspended), ends voice mode with the
// banner and the log line, not with the 30 s silence.
TEST_F(VoiceModeSoundServerTest, AMicrophoneThatGoesAwayWhileListeningEndsVoiceModeSayingSo)
{
    struct Case
    {
        const char *name;
        std::function<bool(TestMicrophone &)> takeAway;
        QString what;
    };
    const QList<Case> cases = {
        {"unplugged_mic", [](TestMicrophone &microphone) { return microphone.unplug(); }, " was disconnected"},
        {"suspended_mic", [](TestMicrophone &microphone) { return microphone.suspend(); }, " stopped delivering sound"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        TestMicrophone microphone(server(), QString::fromLatin1(c.name));
        ASSERT_TRUE(microphone.isLoaded());
        const std::optional<AudioDevice> device = microphone.device();
        ASSERT_TRUE(device);
        realInput->manager().setInputDevice(device);
        ASSERT_TRUE(listenUntilHeard()); // the sine

        ASSERT_TRUE(c.takeAway(microphone));
        ASSERT_TRUE(waitUntil([this] { return model->voiceError().has_value(); }, 10s));
        const QString reason = "The audio input \"" + device->description() + "\"" + c.what;
        EXPECT_EQ(model->voiceError(), "Voice input stopped: " + reason);
        EXPECT_FALSE(model->isRecording());
        EXPECT_FALSE(realInput->isAudioEngineRunning());
        EXPECT_TRUE(log.contains("❌ Распознавание речи прервано: " + reason));
        EXPECT_EQ(log.count("❌ Audio input failed: " + reason), 1);
        model->dismissVoiceError();
    }
}

// The server stops while the avatar speaks: the rest of the speech plays
// silently, from where the sound stopped, and ends as usual.
TEST_F(SpeechSoundServerTest, SpeechThatLosesTheSoundServerEndsSilentlyOnTime)
{
    const LogCapture log;
    SpeechAudioOutput speakers(SpeechAudioOutput::Mode::speakers);
    std::optional<double> finishedAt;
    QObject::connect(&speakers, &SpeechAudioOutput::finished, [&] { finishedAt = MediaClock::now(); });
    const double startedAt = MediaClock::now();
    speakers.begin();
    speakers.append(tone(3.0));
    speakers.endOfInput();
    ASSERT_TRUE(waitUntil([&] { return speakers.playbackPosition() > 1.0; }));
    EXPECT_TRUE(speakers.deviceError().isEmpty());
    const double heard = speakers.playbackPosition();

    ASSERT_TRUE(server().stop());
    ASSERT_TRUE(waitUntil([&] { return !speakers.deviceError().isEmpty(); }));
    EXPECT_EQ(speakers.deviceError(), lost);
    EXPECT_GE(speakers.playbackPosition(), heard); // not back to the start
    EXPECT_FALSE(finishedAt);
    ASSERT_TRUE(waitUntil([&] { return finishedAt.has_value(); }));
    EXPECT_GE(*finishedAt - startedAt, 3.0 - 0.05); // not cut short
    EXPECT_EQ(log.count("⚠️ SpeechAudioOutput: Speech plays silently: " + lost), 1);
}
