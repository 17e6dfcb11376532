// The chat path of the local backend through one WebSocket on loopback:
// whole replies per second (chunks sent back to back) and the time from
// sending a message to its first reply chunk. Also one REST read for scale.
#include "server/TestBackend.h"

#include "platform/HttpSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// One signed-in chat socket that can wait for the first or the last chunk.
class BenchClient
{
public:
    explicit BenchClient(int chunkIntervalMs)
    {
        TestBackend::Options options;
        options.chunkIntervalMs = chunkIntervalMs;
        m_backend = std::make_unique<TestBackend>(options);
        const TestBackend::User user = m_backend->signIn();
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject data = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("data")).toObject();
            ++m_chunks;
            if (data.value(QStringLiteral("complete")).toBool())
                ++m_replies;
            m_loop.quit();
        });
        QObject::connect(&m_socket, &QWebSocket::connected, &m_loop, &QEventLoop::quit);
        m_socket.open(m_backend->chatSocketUrl(user));
        m_loop.exec();
    }

    void send(const QString &text)
    {
        m_socket.sendTextMessage(QStringLiteral(R"({"type":"message","content":"%1","data":{"mode":"chat"}})").arg(text));
    }
    void waitForChunks(qint64 count)
    {
        while (m_chunks < count)
            m_loop.exec();
    }
    void waitForReplies(qint64 count)
    {
        while (m_replies < count)
            m_loop.exec();
    }
    qint64 chunks() const { return m_chunks; }
    qint64 replies() const { return m_replies; }

private:
    std::unique_ptr<TestBackend> m_backend;
    QWebSocket m_socket;
    QEventLoop m_loop;
    qint64 m_chunks = 0;
    qint64 m_replies = 0;
};

const QString message = QStringLiteral("Give me a few ideas for a rainy weekend at home");

void ChatRepliesThroughOneSocket(benchmark::State &state)
{
    BenchClient client(0);
    qint64 chunksBefore = client.chunks();
    for (auto _ : state) {
        client.send(message);
        client.waitForReplies(client.replies() + 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["chunks_per_reply"] =
        benchmark::Counter(double(client.chunks() - chunksBefore) / double(state.iterations()));
}
BENCHMARK(ChatRepliesThroughOneSocket)->UseRealTime()->Unit(benchmark::kMillisecond);

void FirstChunkLatency(benchmark::State &state)
{
    // The streaming pace of a real run; only the wait for the first chunk is timed.
    BenchClient client(100);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        client.send(message);
        client.waitForChunks(client.chunks() + 1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        client.waitForReplies(client.replies() + 1);
    }
}
BENCHMARK(FirstChunkLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);

void TopicsPageRead(benchmark::State &state)
{
    TestBackend local;
    const TestBackend::User user = local.signIn();
    const HttpRequest request = local.request(user, "GET", QStringLiteral("/topics?limit=20&offset=0&order=desc"));
    for (auto _ : state) {
        QEventLoop loop;
        HttpResponse response;
        auto task = [&]() -> QCoro::Task<> {
            response = co_await HttpSession::shared().send(request);
            loop.quit();
        }();
        if (!task.isReady())
            loop.exec();
        benchmark::DoNotOptimize(response.statusCode);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TopicsPageRead)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
