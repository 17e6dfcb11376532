// The lip-sync analysis per audio buffer, against the real-time budget of
// the buffer (1024 frames at 22050 Hz last 46 ms). The console line of each
// buffer goes to stderr: run with 2>/dev/null for clean output.
#include "platform/PcmBuffer.h"
#include "stage/FFTAnalyzer.h"
#include "stage/LipSyncFeatures.h"
#include "stage/StreamingLipSyncController.h"
#include "stage/VisemeClassifier.h"
#include "stage/VisemeSmoother.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {
// A voiced, speech-like buffer: a 140 Hz fundamental with formants.
PcmBuffer speechLike(int frames, double sampleRate = 22050.0)
{
    QList<float> samples(frames);
    for (int i = 0; i < frames; ++i) {
        const double t = i / sampleRate;
        double value = 0.0;
        for (double frequency : {140.0, 700.0, 1200.0, 2600.0, 4500.0})
            value += std::sin(2.0 * std::numbers::pi * frequency * t) / (1.0 + frequency / 1000.0);
        samples[i] = float(0.2 * value);
    }
    return PcmBuffer(sampleRate, 1, samples);
}

void BM_Fft512(benchmark::State &state)
{
    FFTAnalyzer fft(512);
    const PcmBuffer buffer = speechLike(512);
    for (auto _ : state)
        benchmark::DoNotOptimize(fft.analyze(buffer.channel(0)));
}
BENCHMARK(BM_Fft512);

// Everything processAudioBuffer computes, without the log line and the
// queued face call.
void BM_AnalyseBuffer(benchmark::State &state)
{
    FFTAnalyzer fft(512);
    VisemeClassifier classifier;
    VisemeSmoother smoother;
    const PcmBuffer buffer = speechLike(int(state.range(0)));
    for (auto _ : state) {
        const float level = LipSyncFeatures::rmsLevel(buffer) * 0.3f;
        const auto bands = LipSyncFeatures::bandEnergies(fft.analyze(buffer.channel(0)), float(buffer.sampleRate()));
        const Viseme shown = smoother.smooth(classifier.classify(level, bands.low, bands.mid, bands.high));
        benchmark::DoNotOptimize(LipSyncFeatures::jawOpening(std::max(level - 0.01f, 0.0f), shown));
    }
}
BENCHMARK(BM_AnalyseBuffer)->Arg(512)->Arg(1024)->Arg(4096);

// The whole call as speech synthesis makes it, log line included (no face:
// nothing is queued).
void BM_ProcessAudioBuffer(benchmark::State &state)
{
    StreamingLipSyncController controller(nullptr, 0.3f);
    const PcmBuffer buffer = speechLike(int(state.range(0)));
    for (auto _ : state)
        controller.processAudioBuffer(buffer);
}
BENCHMARK(BM_ProcessAudioBuffer)->Arg(1024);
} // namespace
