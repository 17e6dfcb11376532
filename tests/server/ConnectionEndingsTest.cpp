// How a connection ends, whatever its client does meanwhile: a pipeline of
// downloads, then an ending (a closing request, a refusal, a WebSocket
// handshake, nothing more, or a head or body trickled in byte by byte),
// read by clients that read at once, slowly, with a pause, not at all after
// a while, while sending on, or after ending their own input. The guard's
// clocks decide every cell: a client that reads gets every answer whole and
// in order, then the ending's answer, then a quiet close (its end, no reset)
// in its time; one that stops reading is cut with a reset once it has taken
// nothing for the idle time, whatever it sends.
//
// The server runs in this process, so every cell looks at the server's end
// of its connection and proves it reached the state it names, on the
// kernel's real buffers: the answers a client stops or pauses behind still
// wait in the server beyond what the kernel holds, and a slow reader's tail
// sits in the kernel longer than the idle time.
#include "ServerTestSupport.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
enum class Reading { atOnce, slowly, pauses, stops };
enum class Sending { nothing, keepsSending, halfCloses };
enum class Trickle { none, head, body };
enum class Close { none, quietly, withReset };

struct Behaviour
{
    const char *name;
    Reading reading;
    Sending sending;
};

struct Ending
{
    const char *name;
    QByteArray request; // behind the downloads
    int status; // its answer; 0: none
    Trickle trickle = Trickle::none; // the request goes on a byte at a time
    bool chat = false; // a 101: the chat socket's from then on
    bool pings = false; // what the client sends on are WebSocket pings
};

// The sizes and times of the table.
struct Table
{
    std::chrono::milliseconds idle;
    int downloads;
    qsizetype modelSize;
    int askedSmallSendBuffer; // of the server's kernel, and what it gave
    int smallSendBuffer;
    int askedLargeSendBuffer;
    int largeSendBuffer;
    qint64 slowRate; // bytes a second
    qint64 maxUnsent;
};

// One client of the table, on the test's event loop, with the server's end
// of its connection at hand.
class TableClient : public QObject
{
public:
    TableClient(TestBackend &backend, const Table &table, const Ending &ending, const Behaviour &behaviour,
                const QByteArray &batch)
        : m_table(table)
        , m_ending(ending)
        , m_behaviour(behaviour)
    {
        m_clock.start();
        // Small buffers on this side, so that what the client does not read
        // waits in the server, not on the way.
        socket.setReadBufferSize(readBuffer);
        socket.connectToHost(QHostAddress::LocalHost, backend.port());
        if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
            return;
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, readBuffer);
        // The connection as the kernel has it, whatever this side's Qt does
        // with its own descriptor: whether and how the server ended it.
        m_watched = ::dup(int(socket.socketDescriptor()));
        served = serverEndOf(backend, socket);
        if (!served)
            return;
        const bool slow = behaviour.reading == Reading::slowly;
        served->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption,
                                slow ? table.askedLargeSendBuffer : table.askedSmallSendBuffer);
        serverSendBuffer = kernelBufferOf(*served, SO_SNDBUF);

        connect(&socket, &QIODevice::readyRead, this, [this] { readAtOnce(); });
        connect(&socket, &QAbstractSocket::bytesWritten, this, [this] {
            if (m_behaviour.sending == Sending::halfCloses && socket.bytesToWrite() == 0 && !inputEndedAt) {
                inputEndedAt = m_clock.elapsed();
                ::shutdown(m_watched, SHUT_WR);
            }
        });
        connect(&m_watch, &QTimer::timeout, this, [this] { watch(); });
        m_watch.start(10ms);
        connect(&m_slowReader, &QTimer::timeout, this, [this] { readSlowly(); });
        if (slow)
            m_slowReader.start(10ms);
        connect(&m_resume, &QTimer::timeout, this, [this] {
            pauseEndedAt = m_clock.elapsed();
            readAtOnce();
        });
        m_resume.setSingleShot(true);
        m_resume.setTimerType(Qt::PreciseTimer);
        connect(&m_sender, &QTimer::timeout, this, [this] { sendOn(); });
        const bool trickles = ending.trickle != Trickle::none && behaviour.sending != Sending::halfCloses;
        socket.write(batch);
        // Sends on right behind its batch, then within every idle time.
        if (trickles || behaviour.sending == Sending::keepsSending) {
            sendOn();
            m_sender.start(table.idle / 4);
        }
    }

    ~TableClient() override
    {
        if (m_watched >= 0)
            ::close(m_watched);
    }

    // Whether the cell has come to its end; from then on it sends nothing
    // more, so that what it got stays as it was then.
    bool settle()
    {
        if (!m_settled && isSettled()) {
            m_settled = true;
            m_sender.stop();
        }
        return m_settled;
    }

    int lastStatus() const { return answers.isEmpty() ? 0 : statusOf(answers.last()); }
    qint64 elapsed() const { return m_clock.elapsed(); }

    std::string describe() const
    {
        return std::to_string(answers.size()) + " answers, last " + std::to_string(lastStatus()) + ", "
               + std::to_string(received.size()) + " bytes besides, "
               + (closedAt ? (close == Close::withReset ? "reset" : "closed") : "open");
    }

    QTcpSocket socket;
    QPointer<QTcpSocket> served;
    int serverSendBuffer = 0;
    QByteArray received; // HTTP answers not yet whole; after a 101, frames
    QList<QByteArray> answers;
    QList<ServerFrame> frames;
    QByteArrayList pongs;
    int pings = 0;
    int pingsAfter101 = 0;
    qint64 taken = 0; // bytes read
    std::optional<qint64> lastAnswerAt; // every time in ms since the start
    std::optional<qint64> stoppedAt;
    std::optional<qint64> pauseEndedAt;
    std::optional<qint64> inputEndedAt;
    std::optional<qint64> closedAt;
    Close close = Close::none;
    QList<qint64> sentAt; // what went after the batch
    // Seen at the server's end: the most it held in its own buffer while
    // this client stood still, the most the kernel held once the server's
    // buffer was empty, and when it last owed anything.
    qint64 heldWhileStill = 0;
    qint64 tailInKernel = 0;
    qint64 lastOwedAt = 0;

    static constexpr int readBuffer = 64 * 1024;

private:
    bool isStill() const { return stoppedAt && !pauseEndedAt; }

    // The server's end can come while a reader still has answers to read
    // in its kernel: a client that reads has come to its end once it has
    // read them.
    bool hasReadAll() const
    {
        int queued = 0;
        return socket.bytesAvailable() == 0 && ::ioctl(m_watched, FIONREAD, &queued) == 0 && queued == 0;
    }

    bool isSettled() const
    {
        if (closedAt)
            return m_behaviour.reading == Reading::stops || hasReadAll();
        // A 101 leaves the connection open: the chat socket's now.
        if (!m_ending.chat || m_behaviour.reading == Reading::stops || m_behaviour.sending == Sending::halfCloses)
            return false;
        if (lastStatus() != 101)
            return false;
        // One that pings gets every pong, also of pings after the 101.
        return !m_ending.pings || m_behaviour.sending != Sending::keepsSending
               || (pingsAfter101 >= 2 && pongs.size() == pings);
    }

    void readAtOnce()
    {
        if (m_behaviour.reading == Reading::slowly || isStill())
            return;
        take(socket.readAll());
    }

    void readSlowly()
    {
        const qint64 due = m_table.slowRate * m_clock.elapsed() / 1000 - taken;
        if (due > 0)
            take(socket.read(due));
    }

    void take(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return;
        taken += bytes.size();
        received += bytes;
        if (lastStatus() != 101) {
            while (const std::optional<QByteArray> answer = takeAnswer(received)) {
                answers.append(*answer);
                lastAnswerAt = m_clock.elapsed();
                if (statusOf(*answer) == 101)
                    break;
            }
        }
        if (lastStatus() == 101) {
            while (const std::optional<ServerFrame> frame = takeServerFrame(received)) {
                frames.append(*frame);
                if (frame->opcode == 0xa)
                    pongs.append(frame->payload);
            }
        }
        const bool halfway = answers.size() >= m_table.downloads / 2;
        if (halfway && !stoppedAt
            && (m_behaviour.reading == Reading::stops || m_behaviour.reading == Reading::pauses)) {
            stoppedAt = m_clock.elapsed();
            if (m_behaviour.reading == Reading::pauses)
                m_resume.start(m_table.idle / 2);
        }
    }

    void sendOn()
    {
        if (socket.state() != QAbstractSocket::ConnectedState || closedAt)
            return;
        sentAt.append(m_clock.elapsed());
        if (m_ending.trickle != Trickle::none) {
            socket.write(m_ending.trickle == Trickle::head ? "a" : " ");
        } else if (m_ending.pings) {
            ++pings;
            if (lastStatus() == 101)
                ++pingsAfter101;
            socket.write(clientFrame(0x9, QByteArray::number(pings)));
        } else {
            socket.write("\r\n");
        }
    }

    void watch()
    {
        if (served) {
            const qint64 held = served->bytesToWrite();
            const int queued = sendQueueOf(*served);
            // A queue of one is the server's own end, not an answer.
            if (!closedAt && (held > 0 || queued > 1))
                lastOwedAt = m_clock.elapsed();
            if (isStill())
                heldWhileStill = std::max(heldWhileStill, held);
            if (held == 0)
                tailInKernel = std::max<qint64>(tailInKernel, queued);
        }
        if (closedAt)
            return;
        tcp_info info{};
        socklen_t size = sizeof(info);
        if (::getsockopt(m_watched, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
            return;
        if (info.tcpi_state == TCP_ESTABLISHED || info.tcpi_state == TCP_FIN_WAIT1 || info.tcpi_state == TCP_FIN_WAIT2)
            return;
        closedAt = m_clock.elapsed();
        // This side holds its end open: a connection the server ended with
        // its own end waits for this side's, unless this side had ended its
        // input (then it is closed, as after a reset; the reset's error
        // tells them apart).
        int error = 0;
        socklen_t length = sizeof(error);
        const bool reset = info.tcpi_state == TCP_CLOSE
                           && (!inputEndedAt
                               || (::getsockopt(m_watched, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == ECONNRESET));
        close = reset ? Close::withReset : Close::quietly;
    }

    const Table &m_table;
    const Ending &m_ending;
    const Behaviour &m_behaviour;
    QElapsedTimer m_clock;
    int m_watched = -1;
    QTimer m_watch;
    QTimer m_slowReader;
    QTimer m_resume;
    QTimer m_sender;
    bool m_settled = false;
};

// What a cell's client must have got: its answers, the ending's answer,
// and how the connection ended.
void checkCell(const TableClient &client, const Table &table, const Ending &ending, const Behaviour &behaviour,
               const QByteArray &model)
{
    const qint64 idle = table.idle.count();
    // How late a clock may act on a loaded machine.
    const qint64 slack = idle;
    const bool stops = behaviour.reading == Reading::stops;
    const bool halfCloses = behaviour.sending == Sending::halfCloses;
    ASSERT_GT(client.serverSendBuffer, 0) << "no server end";

    // The cell is the one it names.
    switch (behaviour.reading) {
    case Reading::stops:
    case Reading::pauses:
        ASSERT_TRUE(client.stoppedAt) << "never read half the downloads";
        EXPECT_GT(client.heldWhileStill, ending.trickle == Trickle::none ? 0 : table.maxUnsent)
            << "no answers waited in the server beyond the kernel's buffers (" << client.serverSendBuffer << " bytes)";
        if (behaviour.reading == Reading::pauses) {
            ASSERT_TRUE(client.pauseEndedAt);
            EXPECT_GE(*client.pauseEndedAt - *client.stoppedAt, idle / 2);
        }
        break;
    case Reading::slowly:
        EXPECT_GT(client.tailInKernel, table.slowRate * idle / 1000 * 5 / 4)
            << "the kernel's queue (" << client.serverSendBuffer << " bytes of buffer) drained faster than the idle time";
        break;
    case Reading::atOnce:
        break;
    }
    if (behaviour.sending == Sending::keepsSending || (ending.trickle != Trickle::none && !halfCloses)) {
        ASSERT_FALSE(client.sentAt.isEmpty()) << "sent nothing on";
        if (stops) {
            // Within every idle time while it took nothing.
            qint64 last = *client.stoppedAt;
            int after = 0;
            for (const qint64 at : client.sentAt) {
                if (at <= *client.stoppedAt || (client.closedAt && at > *client.closedAt))
                    continue;
                EXPECT_LT(at - last, idle) << "sent too seldom";
                last = at;
                ++after;
            }
            EXPECT_GE(after, 2) << "sent nothing on after it stopped";
        }
    }
    if (halfCloses) {
        ASSERT_TRUE(client.inputEndedAt);
        EXPECT_LT(*client.inputEndedAt, client.lastAnswerAt.value_or(0)) << "ended its input after its answers";
    }

    if (stops) {
        // Cut once it took nothing for the idle time, and only then.
        ASSERT_TRUE(client.closedAt) << "held open: " << client.describe();
        EXPECT_EQ(client.close, Close::withReset);
        EXPECT_GE(*client.closedAt, *client.stoppedAt + idle) << "cut early";
        EXPECT_LT(*client.closedAt, *client.stoppedAt + idle + slack) << "cut late";
        return;
    }

    ASSERT_GE(client.answers.size(), table.downloads) << client.describe();
    for (int d = 0; d < table.downloads; ++d) {
        EXPECT_EQ(statusOf(client.answers.at(d)), 200) << "download " << d;
        EXPECT_TRUE(client.answers.at(d).endsWith(model)) << "download " << d;
    }
    const bool unfinished = halfCloses && (ending.trickle != Trickle::none || ending.status == 0);
    const int status = unfinished ? 0 : ending.status;
    ASSERT_EQ(client.answers.size(), table.downloads + (status ? 1 : 0)) << client.describe();
    if (status) {
        EXPECT_EQ(client.lastStatus(), status) << client.answers.last().left(300).toStdString();
    }
    for (const ServerFrame &frame : client.frames)
        EXPECT_FALSE(frame.masked) << "a masked frame, opcode " << int(frame.opcode);
    if (ending.chat && !halfCloses) {
        EXPECT_FALSE(client.closedAt) << "the chat socket was closed";
        EXPECT_EQ(client.pongs.size(), client.pings);
        return;
    }
    if (!ending.chat) {
        EXPECT_TRUE(client.received.isEmpty()) << "besides the answers: " << client.received.left(200).toStdString();
    }
    ASSERT_TRUE(client.closedAt) << "not closed: " << client.describe();
    EXPECT_EQ(client.close, Close::quietly) << "reset";
    if (ending.status == 0 && !halfCloses) {
        // Nothing owed, nothing asked: closed after the idle time, which
        // nothing the client sent started again.
        EXPECT_GE(*client.closedAt, client.lastOwedAt + idle) << "closed early";
        EXPECT_LT(*client.closedAt, *client.lastAnswerAt + idle + slack) << "closed late";
    } else {
        EXPECT_LT(*client.closedAt, *client.lastAnswerAt + idle) << "closed late";
    }
}

} // namespace

TEST(ConnectionEndingsTest, EveryAnswerArrivesWholeThenTheEndingThenTheClose)
{
    TestBackend::Options options;
    options.limits.idleTimeout = 2s;
    options.limits.headTimeout = 2s;
    options.limits.bodyTimeout = 2s;
    options.limits.maxUnsentBytes = 256 * 1024;
    TestBackend backend(options);
    const TestBackend::User user = backend.signIn();

    // The kernel's buffers, as this machine's kernel makes them of what the
    // clients ask: the downloads after the first half outgrow them and the
    // unsent limit together, so that answers wait in the server.
    Table table{options.limits.idleTimeout, 6, 0, 32 * 1024, 0, 0, 0, 0, options.limits.maxUnsentBytes};
    {
        RawConnection probe(backend);
        probe.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, TableClient::readBuffer);
        QTcpSocket *served = serverEndOf(backend, probe.socket);
        ASSERT_NE(served, nullptr);
        served->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, table.askedSmallSendBuffer);
        table.smallSendBuffer = kernelBufferOf(*served, SO_SNDBUF);
        const qint64 onTheWay = table.smallSendBuffer + kernelBufferOf(probe.socket, SO_RCVBUF) + TableClient::readBuffer;
        ASSERT_GT(onTheWay, TableClient::readBuffer);
        table.modelSize = qsizetype(2 * (onTheWay + table.maxUnsent) / table.downloads * 5 / 4);
        // A slow reader's whole batch fits in the kernel where it can, and
        // what the kernel holds of it takes it more than twice the idle time.
        const qint64 batch = table.downloads * table.modelSize;
        table.askedLargeSendBuffer = int(2 * batch);
        served->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, table.askedLargeSendBuffer);
        table.largeSendBuffer = kernelBufferOf(*served, SO_SNDBUF);
        table.slowRate = std::min(batch, qint64(table.largeSendBuffer / 2)) * 1000 / (5 * table.idle.count() / 2);
    }
    const QByteArray model = placeModel(backend, QStringLiteral("large"), table.modelSize);
    ASSERT_FALSE(model.isEmpty());
    const QByteArray download = withHost("GET /rpm/models/large.glb HTTP/1.1");
    QByteArray keyless = chatHandshake(user);
    keyless.replace("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n", "");

    const QList<Ending> endings{
        {"a closing download", withHost("GET /rpm/models/large.glb HTTP/1.1", "Connection: close\r\n"), 200},
        {"a refused head", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nBad Header: v\r\n\r\n", 400},
        {"a refused body", withHost("POST /auth/refresh HTTP/1.1", "Content-Length: 67108864\r\n"), 413},
        {"a refused handshake", chatHandshake({user.id, QStringLiteral("bad"), {}, 0, user.deviceKey}), 401,
         Trickle::none, false, true},
        {"a handshake without a key", keyless, 400, Trickle::none, false, true},
        {"a handshake", chatHandshake(user), 101, Trickle::none, true, true},
        {"nothing more", {}, 0},
        {"a trickled head", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Trickle: ", 408, Trickle::head},
        {"a trickled body",
         withHost("POST /auth/refresh HTTP/1.1", "Content-Type: application/json\r\nContent-Length: 100000\r\n") + "{",
         408, Trickle::body},
    };
    const QList<Behaviour> behaviours{
        {"reads at once", Reading::atOnce, Sending::nothing},
        {"reads slowly", Reading::slowly, Sending::nothing},
        {"reads slowly and keeps sending", Reading::slowly, Sending::keepsSending},
        {"pauses", Reading::pauses, Sending::nothing},
        {"stops reading", Reading::stops, Sending::nothing},
        {"stops reading and keeps sending", Reading::stops, Sending::keepsSending},
        {"keeps sending", Reading::atOnce, Sending::keepsSending},
        {"half-closes", Reading::atOnce, Sending::halfCloses},
    };

    // Every cell at once.
    std::vector<std::unique_ptr<TableClient>> clients;
    for (const Ending &ending : endings) {
        for (const Behaviour &behaviour : behaviours)
            clients.push_back(std::make_unique<TableClient>(backend, table, ending, behaviour,
                                                            download.repeated(table.downloads) + ending.request));
    }
    const bool settled = waitUntil([&] {
        return std::count_if(clients.cbegin(), clients.cend(), [](const auto &client) { return client->settle(); })
               == qsizetype(clients.size());
    }, 120s);
    EXPECT_TRUE(settled) << "the cells that did not settle fail below";

    for (qsizetype e = 0; e < endings.size(); ++e) {
        for (qsizetype b = 0; b < behaviours.size(); ++b) {
            SCOPED_TRACE(std::string(endings.at(e).name) + ", " + behaviours.at(b).name);
            const TableClient &client = *clients.at(size_t(e * behaviours.size() + b));
            checkCell(client, table, endings.at(e), behaviours.at(b), model);
        }
    }
}
