// The sound server dying while the microphone is read, at many moments and
// on a busy machine: the process must never crash inside the sound
// library, however the loss meets the streams. Each run is a process of its
// own (LoseSoundServerWhileListening), as the process's connection dies
// with its server; a few run at once. A run whose set-up did not come
// through on the loaded machine (no sound within its time) never reached
// the loss: it is run again, and too many of those fail the test, as they
// would leave it proving nothing. MURROWVANE_STRESS_RUNS sets how many runs
// must reach the loss (48).

#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {
// Every core busy while the runs go on, so that a thread that holds the
// sound library's lock is preempted there, as on a loaded desktop.
class BusyCores
{
public:
    BusyCores()
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            m_threads.emplace_back([this] {
                volatile unsigned long spins = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spins = spins + 1;
            });
        }
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }
    BusyCores(const BusyCores &) = delete;
    BusyCores &operator=(const BusyCores &) = delete;

private:
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;
};
} // namespace

TEST(SoundServerStressTest, ListeningOutlivesItsSoundServerDyingAtAnyMoment)
{
    const int runs = qEnvironmentVariableIsSet("MURROWVANE_STRESS_RUNS")
                         ? qEnvironmentVariableIntValue("MURROWVANE_STRESS_RUNS")
                         : 48;
    constexpr int atOnce = 4;
    // Set-ups that may time out on a loaded machine before the test gives
    // up on it.
    const int setUpsToSpare = runs / 2;
    constexpr int setUpFailed = 2; // the helper's exit code
    const BusyCores load;
    std::vector<std::unique_ptr<QProcess>> running;
    int started = 0;
    int reachedTheLoss = 0;
    int failedSetUps = 0;
    const auto startNext = [&] {
        // Spread over a few of the microphone's read periods.
        const int delay = (started * 37) % 150;
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setProperty("delay", delay);
        process->start(QStringLiteral(LOSE_SOUND_SERVER_WHILE_LISTENING), {QString::number(delay)});
        running.push_back(std::move(process));
        ++started;
    };
    while (reachedTheLoss < runs) {
        while (int(running.size()) < atOnce && reachedTheLoss + int(running.size()) < runs)
            startNext();
        ASSERT_TRUE(waitUntil([&] {
            return std::any_of(running.cbegin(), running.cend(),
                               [](const auto &process) { return process->state() == QProcess::NotRunning; });
        }, 90s));
        for (auto process = running.begin(); process != running.end();) {
            if ((*process)->state() != QProcess::NotRunning) {
                ++process;
                continue;
            }
            const std::string output = (*process)->readAll().toStdString();
            const int delay = (*process)->property("delay").toInt();
            ASSERT_EQ((*process)->exitStatus(), QProcess::NormalExit)
                << "crashed, the server dying " << delay << " ms into the sound:\n" << output;
            if ((*process)->exitCode() == setUpFailed) {
                ++failedSetUps;
                ASSERT_LE(failedSetUps, setUpsToSpare)
                    << "only " << reachedTheLoss << " of " << runs << " runs reached the loss; the last set-up:\n"
                    << output;
            } else {
                ASSERT_EQ((*process)->exitCode(), 0) << output;
                ++reachedTheLoss;
            }
            process = running.erase(process);
        }
    }
    RecordProperty("failedSetUps", failedSetUps);
}
