#pragma once

// What the tests of a sound server going away share: the user's texts, a
// tone to play, the test's own server for the whole process, and the voice
// dialogue on it.

#include "ChatTestSupport.h"
#include "PrivateSoundServer.h"
#include "VoiceDialogueFixture.h"

#include "platform/Log.h"
#include "platform/PcmBuffer.h"
#include "support/QtMessages.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <vector>

namespace SoundServerTexts {
// What the user reads.
inline const QString lost = QStringLiteral("The connection to the sound server was lost");
inline const QString unreachable = QStringLiteral("The sound server cannot be reached. Start it, then try again.");
inline const QString notAnswering =
    QStringLiteral("The sound server does not answer. Try again in a moment, or restart the sound server.");
inline const QString noMicrophone =
    QStringLiteral("No microphone was found. Connect a microphone, then press the microphone button again.");
} // namespace SoundServerTexts

// A tone of `seconds`, loud enough to hear.
inline PcmBuffer tone(double seconds)
{
    constexpr int rate = 22050;
    const auto frames = qsizetype(seconds * rate);
    std::vector<float> samples(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        samples[size_t(i)] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / rate));
    return PcmBuffer::fromInterleaved(samples.data(), frames, 1, rate);
}

// Everything in the process uses the test's own sound server, from before
// the first use of audio: a test suite's SetUpTestSuite() calls setUp().
struct OwnSoundServer
{
    static void setUp()
    {
        server = new PrivateSoundServer;
        server->usePrivately();
    }
    static void tearDown()
    {
        delete server;
        server = nullptr;
    }
    static inline PrivateSoundServer *server = nullptr;
};

// A test on the test's own server, which each test starts.
class OwnSoundServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { OwnSoundServer::setUp(); }
    static void TearDownTestSuite() { OwnSoundServer::tearDown(); }
    void SetUp() override { ASSERT_TRUE(server().start()) << server().error().toStdString(); }

    static PrivateSoundServer &server() { return *OwnSoundServer::server; }
};

// The voice dialogue against the local backend, with the real recogniser on
// the microphone of the test's own server, which each test starts.
class OwnSoundServerVoiceTest : public BackendChatTest, public VoiceDialogueFixture
{
protected:
    static void SetUpTestSuite() { OwnSoundServer::setUp(); }
    static void TearDownTestSuite() { OwnSoundServer::tearDown(); }

    void SetUp() override
    {
        ASSERT_TRUE(server().start()) << server().error().toStdString();
        BackendChatTest::SetUp();
    }
    void TearDown() override
    {
        model.reset();
        BackendChatTest::TearDown();
    }

    static PrivateSoundServer &server() { return *OwnSoundServer::server; }

    void makeVoiceModel()
    {
        ControlsDependencies dependencies = fakeDependencies(recorder);
        useRealRecogniser(dependencies);
        makeModel(std::move(dependencies));
    }

    LogCapture log;
};
