#include "SpeechTestSupport.h"

#include "platform/EventBus.h"

#include <QSignalSpy>

namespace {
class SpeechSynthesisManagerTest : public DrivenSpeechTest
{
protected:
    void SetUp() override
    {
        DrivenSpeechTest::SetUp();
        manager = std::make_unique<SpeechSynthesisManager>(SpeechAudioOutput::Mode::timed);
        spoken = std::make_unique<SpokenPieces>(manager->synthesizer());
        manager->setOnSpeechFinished([this] { ++finishedCount; });
    }
    void TearDown() override
    {
        spoken.reset();
        manager.reset();
        DrivenSpeechTest::TearDown();
    }

    std::unique_ptr<SpeechSynthesisManager> manager;
    std::unique_ptr<SpokenPieces> spoken;
    int finishedCount = 0;
};

TEST_F(SpeechSynthesisManagerTest, SpeaksNothingUntilASentenceEnds)
{
    manager->updateText(QStringLiteral("Hi"), Language::ENGLISH, false);
    manager->updateText(QStringLiteral("Hi there"), Language::ENGLISH, false);
    EXPECT_FALSE(manager->isSynthesizerSpeaking());
    EXPECT_TRUE(manager->isSpeakingOrPending());
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral("Hi there"));

    manager->updateText(QStringLiteral("Hi there."), Language::ENGLISH, false);
    EXPECT_EQ(spoken->texts(), QStringList{QStringLiteral("Hi there.")});
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Извлечено для произношения: 9 символов, удалим из буфера: 9 символов (буфер: 9 -> 0)")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Creating utterance with rate: 0.6")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Начало произношения: Hi there....")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Произношение началось")));

    playCurrentPiece(*manager);
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Произношение завершено")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Весь текст отправлен на произношение, пробуем вызвать onSpeechFinished с задержкой")));
    timers.advance(0.49);
    EXPECT_EQ(finishedCount, 0);
    timers.advance(0.01);
    EXPECT_EQ(finishedCount, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Весь текст произнесён, вызываем onSpeechFinished")));
}

// One reply streaming in, as the pieces are cut while earlier ones play.
TEST_F(SpeechSynthesisManagerTest, StreamedReplyIsSpokenPieceByPiece)
{
    manager->updateText(QStringLiteral("Hello there! How are you doing today, my friend"), Language::ENGLISH, false);
    EXPECT_EQ(spoken->texts(), QStringList{QStringLiteral("Hello there!")});
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral(" How are you doing today, my friend"));

    playCurrentPiece(*manager);
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral("How are you doing today, my friend"));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "🔊 В буфере есть ещё текст (34 символов): \"How are you doing today, my friend...\", продолжаем произношение")));
    timers.advance(SpeechSynthesisManager::pauseBetweenChunks);
    // A 24-character clause in a short buffer waits.
    EXPECT_EQ(spoken->texts().size(), 1);
    EXPECT_FALSE(manager->isSynthesizerSpeaking());

    manager->updateText(QStringLiteral("Hello there! How are you doing today, my friend? I hope"), Language::ENGLISH,
                        false);
    EXPECT_EQ(spoken->texts().last(), QStringLiteral("How are you doing today, my friend?"));
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral(" I hope"));

    // The final update queues the rest behind the piece in progress.
    manager->updateText(QStringLiteral("Hello there! How are you doing today, my friend? I hope so"), Language::ENGLISH,
                        true);
    EXPECT_EQ(spoken->texts().size(), 2);
    EXPECT_TRUE(manager->pendingBuffer().isEmpty());
    playCurrentPiece(*manager);
    EXPECT_EQ(spoken->texts().last(), QStringLiteral("I hope so"));
    // The end check after the first piece finds the second one speaking.
    timers.advance(SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finishedCount, 0);
    playCurrentPiece(*manager);
    timers.advance(SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finishedCount, 1);
    timers.advance(5.0);
    EXPECT_EQ(finishedCount, 1);
}

TEST_F(SpeechSynthesisManagerTest, RepeatedShorterAndFinalUpdates)
{
    manager->updateText(QStringLiteral("Short"), Language::ENGLISH, false);
    // A repeat that is not final changes nothing.
    manager->updateText(QStringLiteral("Short"), Language::ENGLISH, false);
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral("Short"));
    // A shorter text adds nothing and keeps the position.
    manager->updateText(QStringLiteral("Sho"), Language::ENGLISH, false);
    EXPECT_EQ(manager->processedTextLength(), 5);
    EXPECT_EQ(manager->pendingBuffer(), QStringLiteral("Short"));
    // A final repeat of the text speaks what is left.
    manager->updateText(QStringLiteral("Sho"), Language::ENGLISH, true);
    manager->updateText(QStringLiteral("Sho"), Language::ENGLISH, true);
    EXPECT_EQ(spoken->texts(), QStringList{QStringLiteral("Short")});
    playCurrentPiece(*manager);
    timers.advance(SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finishedCount, 1);
}

TEST_F(SpeechSynthesisManagerTest, StopRefusesUpdatesUntilCleared)
{
    manager->updateText(QStringLiteral("First sentence. And then"), Language::ENGLISH, false);
    ASSERT_TRUE(manager->isSynthesizerSpeaking());
    manager->stop();
    EXPECT_FALSE(manager->isSynthesizerSpeaking());
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Произношение отменено")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Состояние сброшено (был невысказанный текст в буфере)")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Остановка произношения и сброс состояния")));
    EXPECT_EQ(manager->processedTextLength(), 0);
    EXPECT_TRUE(manager->pendingBuffer().isEmpty());

    manager->updateText(QStringLiteral("Ignored."), Language::ENGLISH, false);
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Игнорируем обновление текста: синтез был остановлен")));
    EXPECT_EQ(spoken->texts().size(), 1);

    // The owner clears the flag for the next reply, which starts afresh.
    manager->setStopped(false);
    manager->updateText(QStringLiteral("Next."), Language::ENGLISH, false);
    EXPECT_EQ(spoken->texts().last(), QStringLiteral("Next."));
    // A cancelled piece never reports the end; the next one does.
    playCurrentPiece(*manager);
    timers.advance(SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finishedCount, 1);
}

TEST_F(SpeechSynthesisManagerTest, FinalPieceThatCleansToNothingStillEndsTheReply)
{
    manager->updateText(QStringLiteral(" ,"), Language::ENGLISH, true);
    EXPECT_TRUE(spoken->texts().isEmpty());
    timers.advance(SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finishedCount, 1);
}

TEST_F(SpeechSynthesisManagerTest, RateComesFromTheUsersSettingForEveryPiece)
{
    const auto rateOfNextPiece = [&](const QString &text) {
        log.clear();
        manager->updateText(text, Language::ENGLISH, false);
        playCurrentPiece(*manager);
        return log.lines().filter(QStringLiteral("🔊 Creating utterance with rate: ")).value(0);
    };
    QSettings().setValue(QStringLiteral("speechRate"), 0.0f);
    EXPECT_EQ(rateOfNextPiece(QStringLiteral("One.")), QStringLiteral("🔊 Creating utterance with rate: 0.6"));
    QSettings().setValue(QStringLiteral("speechRate"), 0.3f);
    EXPECT_EQ(rateOfNextPiece(QStringLiteral("One. Two.")), QStringLiteral("🔊 Creating utterance with rate: 0.3"));
    // Per user once someone is signed in.
    setActiveUserId(QStringLiteral("user-1"));
    QSettings().setValue(QStringLiteral("speechRate.user-1"), 0.8f);
    EXPECT_EQ(rateOfNextPiece(QStringLiteral("One. Two. Three.")), QStringLiteral("🔊 Creating utterance with rate: 0.8"));
    setActiveUserId(std::nullopt);

    // The notification updates the known rate.
    EXPECT_EQ(manager->speechRate(), 0.6f);
    EventBus::shared().post(BusEvents::SpeechRateChanged, nullptr, {{QStringLiteral("rate"), QVariant(0.75f)}});
    EXPECT_EQ(manager->speechRate(), 0.75f);
    EXPECT_TRUE(log.contains(QStringLiteral("🔊 Speech rate updated to: 0.75")));
    EventBus::shared().post(BusEvents::SpeechRateChanged, nullptr, {{QStringLiteral("rate"), QStringLiteral("fast")}});
    EXPECT_EQ(manager->speechRate(), 0.75f);
}

TEST_F(SpeechSynthesisManagerTest, LipSyncGetsEachPiecesAudioAtItsPace)
{
    QList<PcmBuffer> received;
    QList<double> times;
    manager->setOnAudioBuffer([&](const PcmBuffer &buffer) {
        received.append(buffer);
        times.append(MediaClock::now());
    });
    manager->updateText(QStringLiteral("Hello there, this is a test of the lip sync feed."), Language::ENGLISH, false);
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }, 10s));
    // The first buffer arrives at once; each next one after the one before
    // has played.
    ASSERT_TRUE(waitUntil([&] { return manager->synthesizer().audioOutput().hasAllInput(); }, 10s));
    processEventsFor(50ms);
    EXPECT_EQ(received.size(), 1);
    const double duration = manager->synthesizer().audioOutput().duration();
    timers.advance(duration + 1.0);
    const qsizetype frames = std::accumulate(received.begin(), received.end(), qsizetype(0),
                                             [](qsizetype sum, const PcmBuffer &b) { return sum + b.frameCount(); });
    // The same text rendered a second time: the same length, give or take
    // the engine's closing pause.
    EXPECT_NEAR(double(frames) / EspeakSynthesisEngine::sampleRate, duration, 0.1);
    for (int i = 1; i < received.size(); ++i) {
        EXPECT_NEAR(times[i] - times[i - 1], double(received[i - 1].frameCount()) / received[i - 1].sampleRate(), 1e-9);
        EXPECT_EQ(received[i - 1].frameCount(), EspeakSynthesisEngine::bufferFrames);
    }
}

TEST_F(SpeechSynthesisManagerTest, NewPieceRestartsTheReplay)
{
    int count = 0;
    manager->setOnAudioBuffer([&](const PcmBuffer &) { ++count; });
    manager->updateText(QStringLiteral("A first sentence that lasts a while."), Language::ENGLISH, false);
    ASSERT_TRUE(waitUntil([&] { return count == 1; }, 10s));
    timers.advance(0.1); // two or three buffers in
    const int beforeSwitch = count;
    // The final update queues the rest: the replay switches to its audio,
    // one buffer per buffer length from now on.
    manager->updateText(QStringLiteral("A first sentence that lasts a while. Then more."), Language::ENGLISH, true);
    ASSERT_TRUE(waitUntil([&] { return count == beforeSwitch + 1; }, 10s));
    processEventsFor(50ms);
    const int afterSwitch = count;
    timers.advance(0.5);
    const double bufferSeconds = double(EspeakSynthesisEngine::bufferFrames) / EspeakSynthesisEngine::sampleRate;
    EXPECT_NEAR(count - afterSwitch, int(0.5 / bufferSeconds), 1);
}

TEST_F(SpeechSynthesisManagerTest, NothingIsRenderedWithoutAConsumer)
{
    manager->updateText(QStringLiteral("Hello."), Language::ENGLISH, false);
    playCurrentPiece(*manager);
    EXPECT_FALSE(manager->lipsyncSynthesizer().isSpeaking());
    timers.advance(SpeechSynthesisManager::speechFinishedDelay);
    EXPECT_EQ(finishedCount, 1);
}

// The real thing: the test environment's sound server plays the speech.
TEST(SpeechSynthesisSpeakers, SpeaksThroughTheAudioOutput)
{
    SpeechSynthesisManager manager;
    int finished = 0;
    manager.setOnSpeechFinished([&] { ++finished; });
    manager.updateText(QStringLiteral("Hello from the speakers."), Language::ENGLISH, true);
    EXPECT_TRUE(manager.isSynthesizerSpeaking());
    EXPECT_TRUE(waitUntil([&] { return finished == 1; }, 20s));
    EXPECT_FALSE(manager.isSpeakingOrPending());
}
} // namespace
