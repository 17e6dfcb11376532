// Connections whose last answer waits in the kernel for clients that read
// none of it: the share of a core the server spends on them while it
// waits. The kernel tells nothing as its queue drains, so the guard looks
// at each queue now and then; that must stay cheap however many wait.
#include "server/TestBackend.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {
using namespace std::chrono_literals;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ConnectionsWaitingOnTheKernel(benchmark::State &state)
{
    const auto connections = int(state.range(0));
    TestBackend backend;
    // Larger than a client's receive buffer, so that the rest waits in the
    // server's kernel queue.
    QDir(backend.dataPath()).mkpath(QStringLiteral("models"));
    QFile model(backend.dataPath() + QStringLiteral("/models/waiting.glb"));
    if (!model.open(QIODevice::WriteOnly) || model.write(QByteArray(1024 * 1024, 'm')) != 1024 * 1024) {
        state.SkipWithError("cannot place the model");
        return;
    }
    model.close();
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    QEventLoop loop;
    int answered = 0;
    for (int i = 0; i < connections; ++i) {
        auto client = std::make_unique<QTcpSocket>();
        QTcpSocket *socket = client.get();
        // Reads the first bytes of its answer and then nothing.
        socket->setReadBufferSize(16 * 1024);
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16 * 1024);
        QObject::connect(socket, &QTcpSocket::connected, [socket] {
            socket->write("GET /rpm/models/waiting.glb HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        });
        QObject::connect(socket, &QIODevice::readyRead, [&, socket] {
            if (socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            if (++answered == connections)
                loop.quit();
        });
        socket->connectToHost(QHostAddress::LocalHost, backend.port());
        clients.push_back(std::move(client));
    }
    QTimer::singleShot(30s, &loop, &QEventLoop::quit);
    loop.exec();
    if (answered < connections) {
        state.SkipWithError("not every client got the start of its answer");
        return;
    }
    double busy = 0;
    double waited = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        QTimer::singleShot(1s, &loop, &QEventLoop::quit);
        loop.exec();
        busy += cpuSeconds() - before;
        waited += 1;
    }
    state.counters["core_share_percent"] = 100 * busy / waited;
}
BENCHMARK(ConnectionsWaitingOnTheKernel)->Arg(200)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace
