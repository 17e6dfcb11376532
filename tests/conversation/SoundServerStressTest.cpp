// The sound server dying while the microphone is read, at many moments and
// on a busy machine: the process must never crash inside the sound
// library, however the loss meets the streams. Each run is a process of its
// own (LoseSoundServerWhileListening), as the process's connection dies
// with its server; a few run at once. MURROWVANE_STRESS_RUNS sets how many
// runs there are (48).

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
    const BusyCores load;
    std::vector<std::unique_ptr<QProcess>> running;
    int started = 0;
    int finished = 0;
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
    while (finished < runs) {
        while (started < runs && int(running.size()) < atOnce)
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
            ASSERT_EQ((*process)->exitCode(), 0) << output;
            process = running.erase(process);
            ++finished;
        }
    }
}
