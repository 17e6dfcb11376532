// Requests sent in one go on one connection (pipelined) and read as they
// come: the time per request, which must not grow with the pipeline's
// length.
#include "server/TestBackend.h"

#include <QEventLoop>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {
void PipelinedHealthChecks(benchmark::State &state)
{
    const auto requests = int(state.range(0));
    TestBackend backend;
    const QByteArray pipeline = QByteArray("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").repeated(requests);
    for (auto _ : state) {
        QTcpSocket socket;
        QEventLoop loop;
        int answered = 0;
        QByteArray pending;
        QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(pipeline); });
        QObject::connect(&socket, &QIODevice::readyRead, [&] {
            // Counted by their status lines; a line may come in two pieces.
            static const QByteArray status = "HTTP/1.1 200 ";
            pending += socket.readAll();
            qsizetype from = 0;
            for (qsizetype at = pending.indexOf(status); at >= 0; at = pending.indexOf(status, from)) {
                ++answered;
                from = at + status.size();
            }
            pending.remove(0, std::max(from, pending.size() - (status.size() - 1)));
            if (answered >= requests)
                loop.quit();
        });
        QObject::connect(&socket, &QAbstractSocket::disconnected, &loop, &QEventLoop::quit);
        socket.connectToHost(QHostAddress::LocalHost, backend.port());
        loop.exec();
        if (answered < requests)
            state.SkipWithError("the connection ended early");
    }
    state.SetItemsProcessed(state.iterations() * requests);
}
BENCHMARK(PipelinedHealthChecks)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(128000)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
