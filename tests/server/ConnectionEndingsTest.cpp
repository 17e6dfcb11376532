// How a connection ends, whatever its client does meanwhile: a pipeline of
// large downloads, then an ending (a closing request, a refusal, a
// WebSocket handshake), read by clients that read at once, slowly, with a
// pause, not at all after a while, while still sending, or after ending
// their own input. Every client that reads gets every answer whole and in
// order, then the ending's answer, then the close within the idle time; one
// that stops reading is cut within the idle time.
#include "ServerTestSupport.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
enum class Client { readsAtOnce, readsSlowly, pauses, stopsReading, keepsSending, halfCloses };

const char *nameOf(Client client)
{
    switch (client) {
    case Client::readsAtOnce: return "reads at once";
    case Client::readsSlowly: return "reads slowly";
    case Client::pauses: return "pauses";
    case Client::stopsReading: return "stops reading";
    case Client::keepsSending: return "keeps sending";
    case Client::halfCloses: return "half-closes";
    }
    return "";
}

constexpr qsizetype modelSize = 1024 * 1024;
constexpr int downloads = 6;
// Longer than a moment, shorter than the idle time.
constexpr auto pause = 2500ms;

// One client of the table, on the test's event loop. Its socket reads into
// small buffers, so that the answers wait in the server, not on the way.
class TableClient : public QObject
{
public:
    TableClient(const TestBackend &backend, Client behaviour, const QByteArray &batch, bool handshake)
        : m_behaviour(behaviour)
    {
        socket.setReadBufferSize(64 * 1024);
        connect(&socket, &QAbstractSocket::connected, this, [this, batch] {
            socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
            socket.write(batch);
            if (m_behaviour == Client::keepsSending)
                m_sender.start(50ms);
        });
        connect(&socket, &QAbstractSocket::bytesWritten, this, [this] {
            if (m_behaviour == Client::halfCloses && socket.bytesToWrite() == 0 && !m_inputEnded) {
                m_inputEnded = true;
                ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
            }
        });
        connect(&socket, &QIODevice::readyRead, this, [this] { read(); });
        connect(&socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
            if (state != QAbstractSocket::UnconnectedState || closedAt)
                return;
            take(socket.readAll());
            closedAt = m_clock.elapsed();
        });
        // A client that reads nothing more does not hear of the server's
        // close either: the connection's state in the kernel tells.
        connect(&m_closeWatch, &QTimer::timeout, this, [this] {
            tcp_info info{};
            socklen_t size = sizeof(info);
            if (closedAt || ::getsockopt(int(socket.socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
                return;
            if (info.tcpi_state != TCP_ESTABLISHED && info.tcpi_state != TCP_FIN_WAIT1 && info.tcpi_state != TCP_FIN_WAIT2)
                closedAt = m_clock.elapsed();
        });
        // Slow: 64 KB every 10 ms.
        connect(&m_slowReader, &QTimer::timeout, this, [this] { take(socket.read(64 * 1024)); });
        // Sends on after its requests, 1 KB at a time (a body, or what
        // follows a refusal), or pings behind a handshake.
        connect(&m_sender, &QTimer::timeout, this, [this, handshake] {
            if (socket.state() != QAbstractSocket::ConnectedState)
                return;
            socket.write(handshake ? clientFrameHeader(0x9, 0) : QByteArray(1024, 'x'));
        });
        m_resume.setSingleShot(true);
        connect(&m_resume, &QTimer::timeout, this, [this] { read(); });
        if (m_behaviour == Client::readsSlowly)
            m_slowReader.start(10ms);
        m_clock.start();
        socket.connectToHost(QHostAddress::LocalHost, backend.port());
    }

    bool isSettled(const std::optional<int> &openAfter) const
    {
        if (closedAt)
            return true;
        // A 101 leaves the connection open: the chat socket's now.
        return openAfter && answerCount() > downloads && lastStatus() == *openAfter;
    }
    int answerCount() const { return int(answers.size()); }
    int lastStatus() const { return answers.isEmpty() ? 0 : statusOf(answers.last()); }

    QTcpSocket socket;
    QByteArray received;
    QList<QByteArray> answers;
    std::optional<qint64> closedAt; // ms since the start
    std::optional<qint64> lastAnswerAt;

private:
    void read()
    {
        if (m_behaviour == Client::readsSlowly || m_stopped || m_resume.isActive())
            return;
        take(socket.readAll());
    }

    void take(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return;
        received += bytes;
        while (const std::optional<QByteArray> answer = takeAnswer(received)) {
            answers.append(*answer);
            lastAnswerAt = m_clock.elapsed();
        }
        const bool halfway = answers.size() >= downloads / 2;
        if (halfway && m_behaviour == Client::pauses && !m_paused) {
            m_paused = true;
            m_resume.start(pause);
        }
        if (halfway && m_behaviour == Client::stopsReading && !m_stopped) {
            m_stopped = true;
            m_closeWatch.start(50ms);
        }
    }

    Client m_behaviour;
    QElapsedTimer m_clock;
    QTimer m_slowReader;
    QTimer m_sender;
    QTimer m_resume;
    QTimer m_closeWatch;
    bool m_paused = false;
    bool m_stopped = false;
    bool m_inputEnded = false;
};

} // namespace

TEST(ConnectionEndingsTest, EveryAnswerArrivesWholeThenTheEndingThenTheClose)
{
    TestBackend::Options options;
    options.limits.idleTimeout = 5s;
    options.limits.maxUnsentBytes = 1024 * 1024;
    TestBackend backend(options);
    const TestBackend::User user = backend.signIn();
    const QByteArray model = placeModel(backend, QStringLiteral("large"), modelSize);
    ASSERT_FALSE(model.isEmpty());
    const QByteArray download = withHost("GET /rpm/models/large.glb HTTP/1.1");
    QByteArray keyless = chatHandshake(user);
    keyless.replace("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n", "");

    struct Ending
    {
        const char *name;
        QByteArray request;
        int status;
        bool staysOpen = false; // a 101: the chat socket's from then on
    };
    const QList<Ending> endings{
        {"a closing download", withHost("GET /rpm/models/large.glb HTTP/1.1", "Connection: close\r\n"), 200},
        {"a refused head", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nBad Header: v\r\n\r\n", 400},
        {"a refused body", withHost("POST /auth/refresh HTTP/1.1", "Content-Length: 67108864\r\n"), 413},
        {"a refused handshake", chatHandshake({user.id, QStringLiteral("bad"), {}, 0, user.deviceKey}), 401},
        {"a handshake the WebSocket layer rejects", keyless, 400},
        {"a handshake", chatHandshake(user), 101, true},
    };
    const QList<Client> clients{Client::readsAtOnce,   Client::readsSlowly,  Client::pauses,
                                Client::stopsReading, Client::keepsSending, Client::halfCloses};
    const qint64 idle = options.limits.idleTimeout.count();
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.name);
        std::vector<std::unique_ptr<TableClient>> table;
        for (const Client client : clients)
            table.push_back(std::make_unique<TableClient>(backend, client, download.repeated(downloads) + ending.request,
                                                          ending.staysOpen));
        const std::optional<int> openAfter = ending.staysOpen ? std::optional<int>(ending.status) : std::nullopt;
        const bool settled = waitUntil([&] {
            return std::all_of(table.cbegin(), table.cend(), [&](const auto &client) { return client->isSettled(openAfter); });
        }, 60s);
        ASSERT_TRUE(settled) << [&] {
            std::string state;
            for (qsizetype i = 0; i < clients.size(); ++i) {
                const TableClient &client = *table.at(size_t(i));
                state += std::string("\n  ") + nameOf(clients.at(i)) + ": " + std::to_string(client.answerCount())
                         + " answers, last " + std::to_string(client.lastStatus()) + ", "
                         + std::to_string(client.received.size()) + " bytes besides, "
                         + (client.closedAt ? "closed" : "open");
            }
            return state;
        }();

        for (qsizetype i = 0; i < clients.size(); ++i) {
            SCOPED_TRACE(nameOf(clients.at(i)));
            const TableClient &client = *table.at(size_t(i));
            if (clients.at(i) == Client::stopsReading) {
                ASSERT_TRUE(client.closedAt) << "held open";
                EXPECT_LT(*client.closedAt - client.lastAnswerAt.value_or(0), idle + 2000) << "cut late";
                continue;
            }
            ASSERT_EQ(client.answerCount(), downloads + 1) << client.received.size() << " bytes besides";
            for (int d = 0; d < downloads; ++d) {
                EXPECT_EQ(statusOf(client.answers.at(d)), 200) << "download " << d;
                EXPECT_TRUE(client.answers.at(d).endsWith(model)) << "download " << d;
            }
            EXPECT_EQ(client.lastStatus(), ending.status) << client.answers.last().left(300).toStdString();
            if (ending.staysOpen && clients.at(i) != Client::halfCloses)
                continue;
            ASSERT_TRUE(client.closedAt) << "not closed";
            EXPECT_LT(*client.closedAt - *client.lastAnswerAt, idle) << "closed late";
            if (!ending.staysOpen) {
                EXPECT_TRUE(client.received.isEmpty()) << "nothing after the ending: " << client.received.left(200).toStdString();
            }
        }
    }
}
