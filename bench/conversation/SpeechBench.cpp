// Speech out and in against real time, each figure beside a baseline or
// goal measured in the same run. Run under scripts/test-env (or with a
// sound server) so that speech reaches a sink; the managers' console lines
// go to stdout too: run with | grep '^BM_' for the table alone.
//   BM_EngineFirstAudio     the engine alone: text in, first PCM buffer out
//   BM_ReplyChunkToSink     a reply chunk handed to the manager until its
//                           first sample is written to the sink;
//                           engine_ratio against the engine alone,
//                           goal_ratio against the 50 ms goal
//   BM_LipSyncBehindSound   how far playback has moved past a buffer's
//                           first sample once the lip sync has analysed it
//                           (mean and worst); frame_ratio against one
//                           60 Hz frame
//   BM_RecognitionRealtime  PocketSphinx over rendered speech: seconds of
//                           work per second of audio (rtf, goal under 0.5);
//                           a recogniser that fails is an error, not a figure
#include "conversation/speech/EspeakSynthesisEngine.h"
#include "conversation/speech/SpeechRecognitionRequest.h"
#include "conversation/speech/SpeechRecognitionTask.h"
#include "conversation/speech/SpeechRecognizer.h"
#include "conversation/speech/SpeechSynthesisManager.h"
#include "conversation/speech/SpeechVoice.h"
#include "stage/StreamingLipSyncController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>

namespace {
const QString paragraph = QStringLiteral(
    "The weather today is mild, with a light breeze from the west and a few clouds in the afternoon. "
    "If you go for a walk, take a jacket: it gets cooler after six. Tomorrow looks brighter, "
    "so it might be a good day to visit the market and pick up some fresh bread.");
const QString firstChunk = QStringLiteral("Hello there! How are you doing today, my friend");
constexpr double frame = 1.0 / 60.0;
double engineFirstAudioSeconds = 0.0; // the baseline of BM_ReplyChunkToSink

SpeechUtterance utterance(const QString &text)
{
    SpeechUtterance result;
    result.text = text;
    result.voice = SpeechVoice::forLanguage(QStringLiteral("en-US"));
    result.rate = 0.6f;
    return result;
}

// Every awaited step ends in an event (a queued buffer, a timer), so the
// loop sleeps between them.
void runEventsUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Renders the text; answers the seconds of its first buffer.
double firstAudio(const QString &text)
{
    const auto start = std::chrono::steady_clock::now();
    auto firstAt = std::make_shared<std::atomic<double>>(-1.0);
    std::promise<void> done;
    EspeakSynthesisEngine::shared().render(
        utterance(text),
        [firstAt, start](const PcmBuffer &) {
            double unset = -1.0;
            firstAt->compare_exchange_strong(
                unset, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        },
        [&done](bool) { done.set_value(); });
    done.get_future().wait();
    return firstAt->load();
}

void BM_EngineFirstAudio(benchmark::State &state)
{
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = firstAudio(QStringLiteral("Hello there!"));
        total += seconds;
        state.SetIterationTime(seconds);
    }
    engineFirstAudioSeconds = total / double(state.iterations());
}
BENCHMARK(BM_EngineFirstAudio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The whole road of a streamed reply's first chunk: the Markdown reading,
// the chunking, the utterance and its voice, the engine, the buffer's way
// back to the main thread and into the sink.
void BM_ReplyChunkToSink(benchmark::State &state)
{
    SpeechSynthesisManager manager;
    const SpeechAudioOutput &output = manager.synthesizer().audioOutput();
    double total = 0.0;
    for (auto _ : state) {
        manager.stop();
        manager.setStopped(false);
        QElapsedTimer timer;
        timer.start();
        manager.updateText(firstChunk, Language::ENGLISH, false);
        runEventsUntil([&] { return output.framesWritten() > 0; });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    manager.stop();
    const double mean = total / double(state.iterations());
    state.counters["sink"] = manager.audioOutputError().isEmpty() ? 1 : 0;
    state.counters["engine_ratio"] = engineFirstAudioSeconds > 0 ? mean / engineFirstAudioSeconds : 0.0;
    state.counters["goal_ratio"] = mean / 0.050;
}
BENCHMARK(BM_ReplyChunkToSink)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// Each buffer reaches the lip sync as playback reaches its first sample;
// the lag is where playback stands once the analysis is done.
void BM_LipSyncBehindSound(benchmark::State &state)
{
    SpeechSynthesisManager manager;
    const SpeechAudioOutput &output = manager.synthesizer().audioOutput();
    StreamingLipSyncController lipSync(nullptr, 0.3f);
    double nextStart = 0.0;
    double lagSum = 0.0;
    double worst = 0.0;
    qint64 buffers = 0;
    manager.setOnAudioBuffer([&](const PcmBuffer &buffer) {
        lipSync.processAudioBuffer(buffer);
        const double lag = output.playbackPosition() - nextStart;
        nextStart += double(buffer.frameCount()) / buffer.sampleRate();
        lagSum += lag;
        worst = std::max(worst, lag);
        ++buffers;
    });
    bool finished = false;
    manager.setOnSpeechFinished([&] { finished = true; });
    for (auto _ : state) {
        manager.stop();
        manager.setStopped(false);
        finished = false;
        nextStart = 0.0;
        manager.updateText(QStringLiteral("Hello there, this is how the mouth keeps time with the voice."),
                           Language::ENGLISH, true);
        runEventsUntil([&] { return finished; });
    }
    const double mean = buffers > 0 ? lagSum / double(buffers) : 0.0;
    state.counters["sink"] = manager.audioOutputError().isEmpty() ? 1 : 0;
    state.counters["mean_ms"] = mean * 1000.0;
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["frame_ratio"] = mean / frame;
    state.counters["worst_frame_ratio"] = worst / frame;
}
BENCHMARK(BM_LipSyncBehindSound)->Unit(benchmark::kMillisecond)->Iterations(3);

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
        std::optional<QString> failure;
        SpeechRecognitionRequest request;
        QElapsedTimer timer;
        timer.start();
        const auto task = recognizer->recognitionTask(request, &context, [&](const SpeechRecognitionEngine::Outcome &outcome) {
            if (const auto *error = std::get_if<SpeechRecognitionError>(&outcome))
                failure = error->description;
            finished = failure || std::get<SpeechRecognitionResult>(outcome).isFinal;
        });
        for (const PcmBuffer &buffer : speech)
            request.append(buffer);
        request.endAudio();
        runEventsUntil([&] { return finished; });
        if (failure) {
            // Ending early is no speed: report why, and no figure.
            state.SkipWithError(("recognition failed: " + failure->toStdString()).c_str());
            break;
        }
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    if (!state.error_occurred())
        state.counters["rtf"] = seconds / (audio * double(state.iterations()));
}
BENCHMARK(BM_RecognitionRealtime)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
} // namespace
