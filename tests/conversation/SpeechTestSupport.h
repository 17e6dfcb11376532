#pragma once

#include "conversation/speech/EspeakSynthesisEngine.h"
#include "conversation/speech/PocketSphinxModel.h"
#include "conversation/speech/SpeechSynthesisManager.h"
#include "core/ActiveUser.h"
#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

// Speech tests run on driven time: timers and the silent speech output move
// only when the test advances the clock, while synthesis and recognition
// run for real on their worker threads.
class DrivenSpeechTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setActiveUserId(std::nullopt);
        QSettings().clear();
    }
    void TearDown() override { QSettings().clear(); }

    // Waits (in real time) until the piece in progress has been rendered,
    // then lets its audio play out on the driven clock.
    void playCurrentPiece(SpeechSynthesisManager &manager)
    {
        SpeechAudioOutput &output = manager.synthesizer().audioOutput();
        ASSERT_TRUE(manager.isSynthesizerSpeaking());
        ASSERT_TRUE(waitUntil([&] { return output.hasAllInput(); }, 10s));
        timers.advance(output.duration());
    }

    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    LogCapture log;
};

// The texts a synthesizer started to speak, in order.
class SpokenPieces
{
public:
    explicit SpokenPieces(SpeechSynthesizer &synthesizer)
    {
        QObject::connect(&synthesizer, &SpeechSynthesizer::didStart, &m_context,
                         [this](const SpeechUtterance &utterance) { m_texts.append(utterance.text); });
    }
    const QStringList &texts() const { return m_texts; }

private:
    QObject m_context;
    QStringList m_texts;
};

// The engine's audio of an utterance, once all of it has been rendered.
inline QList<PcmBuffer> renderedAudio(const SpeechUtterance &utterance)
{
    auto buffers = std::make_shared<QList<PcmBuffer>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    EspeakSynthesisEngine::shared().render(
        utterance, [buffers](const PcmBuffer &buffer) { buffers->append(buffer); },
        [done](bool) { done->store(true, std::memory_order_release); });
    EXPECT_TRUE(waitUntil([&] { return done->load(std::memory_order_acquire); }, 10s));
    return *buffers;
}

inline double secondsOf(const QList<PcmBuffer> &buffers)
{
    double seconds = 0.0;
    for (const PcmBuffer &buffer : buffers)
        seconds += double(buffer.frameCount()) / buffer.sampleRate();
    return seconds;
}

// Writes under `folder` an English model that is found but does not load:
// the installed acoustic model and dictionary with a language model that
// is none. False when no English model is installed.
inline bool writeUnloadableSpeechModel(const QString &folder)
{
    const std::optional<PocketSphinxModel> installed = PocketSphinxModel::find(PocketSphinxModel::englishName);
    if (!installed)
        return false;
    const QDir model(QDir(folder).filePath(PocketSphinxModel::englishName));
    QFile broken(model.filePath(QStringLiteral("broken.lm.bin")));
    return model.mkpath(QStringLiteral("."))
           && QFile::link(installed->acousticModel, model.filePath(QFileInfo(installed->acousticModel).fileName()))
           && QFile::link(installed->dictionary, model.filePath(QStringLiteral("words.dict")))
           && broken.open(QIODevice::WriteOnly) && broken.write("not a language model\n") > 0;
}

// While it lives, speech models are looked up in a folder of its own that
// holds only the installed English model: every other language counts as
// not installed, whatever this machine holds.
class EnglishOnlySpeechModels
{
public:
    EnglishOnlySpeechModels()
    {
        if (const std::optional<PocketSphinxModel> english = PocketSphinxModel::find(PocketSphinxModel::englishName))
            m_hasEnglish = QFile::link(QFileInfo(english->languageModel).absolutePath(),
                                       QDir(m_folder.path()).filePath(PocketSphinxModel::englishName));
        PocketSphinxModel::setSearchPathsForTesting(QStringList{m_folder.path()});
    }
    ~EnglishOnlySpeechModels() { PocketSphinxModel::setSearchPathsForTesting(std::nullopt); }
    EnglishOnlySpeechModels(const EnglishOnlySpeechModels &) = delete;
    EnglishOnlySpeechModels &operator=(const EnglishOnlySpeechModels &) = delete;

    // False when no English model is installed (pocketsphinx-en-us).
    bool hasEnglish() const { return m_hasEnglish; }

private:
    QTemporaryDir m_folder;
    bool m_hasEnglish = false;
};
