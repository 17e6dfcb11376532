// The speech benchmark's own honesty: a failure is reported as one, never
// as a figure.

#include "SpeechTestSupport.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {
// The runs a benchmark reports.
class RunCollector : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &reported) override { runs.insert(runs.end(), reported.begin(), reported.end()); }

    std::vector<Run> runs;
};

// A recogniser that fails at once would otherwise give a tiny real-time
// factor: the fastest recognition ever measured.
TEST(SpeechBenchTest, ARecogniserThatFailsIsAnErrorNotARealTimeFactor)
{
    const QTemporaryDir models;
    ASSERT_TRUE(writeUnloadableSpeechModel(models.path())) << "pocketsphinx-en-us is not installed";
    PocketSphinxModel::setSearchPathsForTesting(QStringList{models.path()});
    RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector, "BM_RecognitionRealtime");
    PocketSphinxModel::setSearchPathsForTesting(std::nullopt);
    ASSERT_EQ(collector.runs.size(), 1u);
    const benchmark::BenchmarkReporter::Run &run = collector.runs.front();
    EXPECT_TRUE(run.error_occurred);
    EXPECT_EQ(run.error_message, "recognition failed: The speech model \"en-us\" could not be loaded");
    EXPECT_EQ(run.counters.count("rtf"), 0u);
}
} // namespace
