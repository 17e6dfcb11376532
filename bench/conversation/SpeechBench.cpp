// Speech synthesis and recognition against real time. The managers' console
// lines go to stdout too: run with | grep '^BM_' for the table alone.
//   chars/s        text rendered to PCM per second of work
//   realtime       seconds of audio per second of work
//   first_audio_ms from handing over the text to the first PCM buffer
#include "conversation/speech/EspeakSynthesisEngine.h"
#include "conversation/speech/SpeechRecognitionRequest.h"
#include "conversation/speech/SpeechRecognitionTask.h"
#include "conversation/speech/SpeechRecognizer.h"
#include "conversation/speech/SpeechSynthesisManager.h"
#include "conversation/speech/SpeechVoice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {
const QString paragraph = QStringLiteral(
    "The weather today is mild, with a light breeze from the west and a few clouds in the afternoon. "
    "If you go for a walk, take a jacket: it gets cooler after six. Tomorrow looks brighter, "
    "so it might be a good day to visit the market and pick up some fresh bread.");

SpeechUtterance utterance(const QString &text)
{
    SpeechUtterance result;
    result.text = text;
    result.voice = SpeechVoice::forLanguage(QStringLiteral("en-US"));
    result.rate = 0.6f;
    return result;
}

// Renders the text; answers the seconds of audio and of the first buffer.
std::pair<double, double> render(const QString &text)
{
    const auto start = std::chrono::steady_clock::now();
    auto frames = std::make_shared<std::atomic<qint64>>(0);
    auto firstAt = std::make_shared<std::atomic<double>>(-1.0);
    std::promise<void> done;
    EspeakSynthesisEngine::shared().render(
        utterance(text),
        [frames, firstAt, start](const PcmBuffer &buffer) {
            if (frames->fetch_add(buffer.frameCount()) == 0)
                firstAt->store(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        },
        [&done](bool) { done.set_value(); });
    done.get_future().wait();
    return {double(frames->load()) / EspeakSynthesisEngine::sampleRate, firstAt->load()};
}

void BM_SynthesisThroughput(benchmark::State &state)
{
    double audio = 0.0;
    for (auto _ : state)
        audio += render(paragraph).first;
    state.SetItemsProcessed(state.iterations() * paragraph.size());
    state.counters["chars/s"] = benchmark::Counter(double(state.iterations() * paragraph.size()), benchmark::Counter::kIsRate);
    state.counters["realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesisThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine alone: one sentence in, its first buffer out.
void BM_EngineFirstAudio(benchmark::State &state)
{
    for (auto _ : state) {
        const double first = render(QStringLiteral("Hello there! How are you doing today?")).second;
        state.SetIterationTime(first);
    }
}
BENCHMARK(BM_EngineFirstAudio)->Unit(benchmark::kMillisecond)->UseManualTime();

// The whole road of a streamed reply's first update: the chunking, the
// utterance and its voice, the engine, and the buffer's way back to the
// main thread's audio output.
void BM_ManagerFirstAudio(benchmark::State &state)
{
    for (auto _ : state) {
        SpeechSynthesisManager manager(SpeechAudioOutput::Mode::timed);
        QElapsedTimer timer;
        timer.start();
        manager.updateText(QStringLiteral("Hello there! How are you doing today, my friend"), Language::ENGLISH, false);
        const SpeechAudioOutput &output = manager.synthesizer().audioOutput();
        while (output.duration() <= 0.0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        manager.stop();
    }
}
BENCHMARK(BM_ManagerFirstAudio)->Unit(benchmark::kMillisecond)->UseManualTime();

// PocketSphinx over rendered speech, from the first buffer to the final
// result, against the length of the audio.
void BM_RecognitionRealtime(benchmark::State &state)
{
    const auto recognizer = SpeechRecognizer::make(QStringLiteral("en-US"));
    if (!recognizer || !recognizer->isAvailable()) {
        state.SkipWithError("the en-US PocketSphinx model is not installed");
        return;
    }
    QList<PcmBuffer> speech;
    {
        std::promise<void> done;
        EspeakSynthesisEngine::shared().render(
            utterance(paragraph), [&speech](const PcmBuffer &buffer) { speech.append(buffer); },
            [&done](bool) { done.set_value(); });
        done.get_future().wait();
    }
    double audio = 0.0;
    for (const PcmBuffer &buffer : speech)
        audio += double(buffer.frameCount()) / buffer.sampleRate();

    QObject context;
    double seconds = 0.0;
    for (auto _ : state) {
        bool finished = false;
        SpeechRecognitionRequest request;
        QElapsedTimer timer;
        timer.start();
        const auto task = recognizer->recognitionTask(request, &context, [&](const SpeechRecognitionEngine::Outcome &outcome) {
            const auto *result = std::get_if<SpeechRecognitionResult>(&outcome);
            finished = !result || result->isFinal;
        });
        for (const PcmBuffer &buffer : speech)
            request.append(buffer);
        request.endAudio();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["realtime"] = benchmark::Counter(audio * double(state.iterations()) / seconds);
}
BENCHMARK(BM_RecognitionRealtime)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
