// What one connection may send and how long it may take, tried on raw
// sockets with requests that no well-behaved client sends.
#include "ServerTestSupport.h"

#include "server/BackendServer.h"

#include "platform/Log.h"

#include "support/TestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
const QByteArray declared = QByteArray::number(64 * 1024 * 1024);

} // namespace

// Heads that would make the server read a large body (or a request it
// cannot tell apart from the body) are refused before any of it is sent,
// and what is sent anyway is dropped, not kept.
TEST(ConnectionLimitsTest, LargeBodiesAreRefusedWithoutBeingRead)
{
    TestBackend backend;
    struct Case
    {
        const char *name;
        QByteArray head;
        int status;
    };
    const QByteArray length = "Content-Length: " + declared + "\r\n";
    const QByteArray upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    const QByteArray chunked = "Transfer-Encoding: chunked\r\n";
    const QByteArray post = "POST /auth/refresh HTTP/1.1";
    const QList<Case> cases{
        {"over the limit", withHost(post, length), 413},
        {"upgrade on a REST route", withHost(post, upgrade + length), 400},
        {"upgrade with a body on the socket path", withHost("POST /ws/ HTTP/1.1", upgrade + length), 400},
        {"upgrade without Connection", withHost("POST /health HTTP/1.1", "Upgrade: websocket\r\n" + length), 400},
        {"chunked upgrade", withHost(post, upgrade + chunked), 411},
        {"chunked", withHost(post, chunked), 411},
        {"two lengths, large first", withHost(post, length + "Content-Length: 2\r\n"), 400},
        {"two lengths, large last", withHost(post, "Content-Length: 2\r\n" + length), 400},
        {"space before the colon", withHost(post, "Content-Length : " + declared + "\r\n"), 400},
    };
    const qint64 before = residentBytes();
    for (const Case &item : cases) {
        RawConnection connection(backend);
        connection.send(item.head);
        // The answer comes before a single byte of the body has been sent.
        ASSERT_TRUE(waitUntil([&] { return connection.socket.bytesAvailable() > 0 || !connection.isOpen(); }))
            << item.name;
        const qint64 taken = connection.sendFiller(declared.toLongLong());
        EXPECT_TRUE(connection.waitClosed()) << item.name << ": took " << taken << " bytes";
        EXPECT_EQ(statusOf(connection.received()), item.status) << item.name;
    }
    // Hundreds of megabytes were declared (and mostly sent); none were kept.
    EXPECT_LT(residentBytes() - before, 32 * 1024 * 1024);
    EXPECT_EQ(send(plainRequest("GET", backend.url(QStringLiteral("/health")))).statusCode, 200);
}

// Heads that the server's parser could read differently from the guard are
// refused; careful clients' heads pass.
TEST(ConnectionLimitsTest, AmbiguousHeadsAreRefused)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    struct Case
    {
        const char *name;
        QByteArray request;
        int status;
    };
    const QList<Case> cases{
        {"bare LF line ends", "GET /health HTTP/1.1\nHost: 127.0.0.1\n\n", 400},
        {"a lone CR", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\rX\r\n\r\n", 400},
        {"folded header", withHost("GET /health HTTP/1.1", "X-Note: a\r\n  b\r\n"), 400},
        {"space inside a name", withHost("GET /health HTTP/1.1", "X Note: a\r\n"), 400},
        {"tab before the colon", withHost("GET /health HTTP/1.1", "Content-Length\t: 0\r\n"), 400},
        {"signed length", withHost("POST /auth/refresh HTTP/1.1", "Content-Length: +2\r\n") + "{}", 400},
        {"listed length", withHost("POST /auth/refresh HTTP/1.1", "Content-Length: 2, 2\r\n") + "{}", 400},
        {"two Host headers", withHost("GET /health HTTP/1.1", "Host: evil.example\r\n"), 400},
        {"NUL in a value", withHost("GET /health HTTP/1.1", QByteArray("X-Note: a\0b\r\n", 13)), 400},
        {"two Upgrade headers",
         withHost("GET /ws/ HTTP/1.1", "Upgrade: h2c\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"), 400},
        {"handshake elsewhere", withHost("GET /health HTTP/1.1", "Upgrade: websocket\r\nConnection: Upgrade\r\n"), 404},
        {"unknown method", withHost("BREW /health HTTP/1.1"), 501},
        {"other HTTP version", withHost("GET /health HTTP/2.0"), 505},
        {"no version", "GET /health\r\n\r\n", 400},
        {"HTTP/1.1 without Host", "GET /health HTTP/1.1\r\n\r\n", 400},
        // The server's own reader drops all headers past 100, a length included.
        {"101 header fields",
         withHost("POST /auth/refresh HTTP/1.1", QByteArray("X-Note: a\r\n").repeated(99) + "Content-Length: 2\r\n") + "{}",
         431},
    };
    for (const Case &item : cases) {
        RawConnection connection(backend);
        connection.send(item.request);
        const QByteArray answer = connection.waitResponse();
        EXPECT_EQ(statusOf(answer), item.status) << item.name << ": " << answer.left(200).toStdString();
        EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n")) << item.name;
    }

    // A hundred fields are still read; blank lines before a request line,
    // and a keep-alive connection with a body between two requests.
    RawConnection connection(backend);
    const QByteArray json = "Content-Type: application/json\r\nContent-Length: 2\r\n";
    connection.send(withHost("GET /health HTTP/1.1", QByteArray("X-Note: a\r\n").repeated(99)));
    EXPECT_EQ(statusOf(connection.waitResponse()), 200);
    connection.send("\r\n" + withHost("POST /auth/refresh HTTP/1.1", json) + "{}" + withHost("GET /health HTTP/1.1"));
    EXPECT_EQ(statusOf(connection.waitResponse()), 400); // no refresh_token in {}
    EXPECT_EQ(statusOf(connection.waitResponse()), 200);
    connection.send(withHost("GET /users/me HTTP/1.1", "Authorization: Bearer " + user.accessToken.toLatin1() + "\r\n"
                                                           + "X-Device-Key: " + user.deviceKey.toLatin1() + "\r\n"));
    EXPECT_EQ(statusOf(connection.waitResponse()), 200);
}

// A head or body that stops arriving, and a connection that stays silent,
// are closed after their limits; a chat socket is not an idle HTTP
// connection and stays open, silent as it is. The live clients get their
// first request through in the head time on the server's thread: long
// enough that a stall of a loaded machine cannot close them.
TEST(ConnectionLimitsTest, SlowAndSilentConnectionsAreClosed)
{
    TestBackend::Options options;
    options.limits.headTimeout = 3s;
    options.limits.bodyTimeout = 3s;
    options.limits.idleTimeout = 3s;
    TestBackend backend(options);
    const TestBackend::User user = backend.signIn();
    ChatClient chat(backend.chatSocketUrl(user));
    ASSERT_TRUE(chat.waitConnected());

    RawConnection partialHead(backend);
    partialHead.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    RawConnection partialBody(backend);
    partialBody.send(withHost("POST /auth/refresh HTTP/1.1", "Content-Length: 100\r\n") + "{\"refresh");
    RawConnection silent(backend);
    RawConnection afterAnswer(backend);
    afterAnswer.send(withHost("GET /health HTTP/1.1"));
    EXPECT_EQ(statusOf(afterAnswer.waitResponse()), 200);

    // The chat socket has been silent since before the last of these fell silent.
    const bool closed = waitUntil(
        [&] { return !partialHead.isOpen() && !partialBody.isOpen() && !silent.isOpen() && !afterAnswer.isOpen(); },
        options.limits.idleTimeout + 10s);
    ASSERT_TRUE(closed);
    EXPECT_EQ(statusOf(partialHead.received()), 408);
    EXPECT_EQ(statusOf(partialBody.received()), 408);
    EXPECT_TRUE(silent.received().isEmpty());
    EXPECT_TRUE(afterAnswer.received().isEmpty());

    EXPECT_EQ(chat.socket.state(), QAbstractSocket::ConnectedState);
    chat.sendMessage(QStringLiteral("Still there?"));
    EXPECT_FALSE(chat.waitForReply().isEmpty());
}

// A new connection has the head time for its first request, not the idle
// time a connection gets between requests. The head time is long enough
// that a stall of a loaded machine cannot close the live client.
TEST(ConnectionLimitsTest, NewConnectionsSendTheirFirstHeadInTheHeadTime)
{
    TestBackend::Options options;
    options.limits.headTimeout = 3s;
    options.limits.idleTimeout = 1h;
    TestBackend backend(options);
    RawConnection answered(backend);
    answered.send(withHost("GET /health HTTP/1.1"));
    ASSERT_EQ(statusOf(answered.waitResponse()), 200);

    RawConnection silent(backend);
    RawConnection blankLines(backend);
    blankLines.send("\r\n\r\n");
    EXPECT_TRUE(silent.waitClosed(30s));
    EXPECT_TRUE(blankLines.waitClosed(30s));
    EXPECT_TRUE(silent.received().isEmpty());
    EXPECT_TRUE(blankLines.received().isEmpty());

    // Idle since before those two were opened, and kept: its limit is the idle time.
    ASSERT_TRUE(answered.isOpen());
    answered.send(withHost("GET /health HTTP/1.1"));
    EXPECT_EQ(statusOf(answered.waitResponse()), 200);
}

// A client that asks to close (HTTP/1.1 "Connection: close", HTTP/1.0
// without "keep-alive") gets its answer and the connection ends; one that
// keeps it sends the next request on it. Requests sent after a closing one
// are not served.
TEST(ConnectionLimitsTest, ConnectionsCloseAfterTheAnswerWhenTheClientAsks)
{
    TestBackend::Options options;
    options.limits.idleTimeout = 1h; // no idle close stands in for the asked one
    TestBackend backend(options);
    const TestBackend::User user = backend.signIn();
    struct Case
    {
        const char *name;
        QByteArray request;
        bool closes;
        QByteArray connectionHeader; // expected in the answer
    };
    const QByteArray refresh = "Content-Type: application/json\r\nContent-Length: 2\r\n";
    const QList<Case> cases{
        {"HTTP/1.1", withHost("GET /health HTTP/1.1"), false, "keep-alive"},
        {"HTTP/1.1, close", withHost("GET /health HTTP/1.1", "Connection: close\r\n"), true, "close"},
        {"HTTP/1.1, close in a list", withHost("GET /health HTTP/1.1", "Connection: keep-alive, Close\r\n"), true, "close"},
        {"HTTP/1.1, close with a body", withHost("POST /auth/refresh HTTP/1.1", refresh + "Connection: close\r\n") + "{}",
         true, "close"},
        {"HTTP/1.0", "GET /health HTTP/1.0\r\n\r\n", true, "close"},
        {"HTTP/1.0, keep-alive", "GET /health HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false, "keep-alive"},
    };
    for (const Case &item : cases) {
        RawConnection connection(backend);
        connection.send(item.request);
        const QByteArray answer = connection.waitResponse();
        ASSERT_GT(statusOf(answer), 0) << item.name;
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        QByteArray connectionHeader;
        for (const QByteArray &line : answer.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("connection:"))
                connectionHeader = line.mid(11).trimmed();
        }
        EXPECT_EQ(connectionHeader, item.connectionHeader) << item.name;
        if (item.closes) {
            EXPECT_TRUE(connection.waitClosed()) << item.name;
        } else {
            connection.send(withHost("GET /health HTTP/1.1"));
            EXPECT_EQ(statusOf(connection.waitResponse()), 200) << item.name;
        }
    }

    // A rename sent right behind a closing request is neither answered nor done.
    RawConnection pipelined(backend);
    const QByteArray rename = compact({{QStringLiteral("name"), QStringLiteral("Renamed")}});
    pipelined.send(withHost("GET /health HTTP/1.1", "Connection: close\r\n")
                   + withHost("PATCH /users/profile HTTP/1.1",
                              "Authorization: Bearer " + user.accessToken.toLatin1() + "\r\nX-Device-Key: "
                                  + user.deviceKey.toLatin1() + "\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(rename.size()) + "\r\n")
                   + rename);
    ASSERT_TRUE(pipelined.waitClosed());
    const QByteArray answers = pipelined.received();
    EXPECT_EQ(statusOf(answers), 200);
    EXPECT_EQ(answers.count("HTTP/1.1 "), 1) << answers.toStdString();
    EXPECT_NE(jsonObject(send(backend.request(user, "GET", QStringLiteral("/users/me")))).value(QStringLiteral("name")),
              QStringLiteral("Renamed"));
}

// Requests sent in one go are answered one by one in the order sent, up to
// the first that closes the connection; what follows that one is dropped.
// A connection kept open counts on right: the next request that closes it
// does.
TEST(ConnectionLimitsTest, PipelinedRequestsAreAnsweredInOrderUpToTheFirstClosingOne)
{
    TestBackend::Options options;
    options.limits.idleTimeout = 1h; // no idle close stands in for the asked one
    TestBackend backend(options);
    const QByteArray health = withHost("GET /health HTTP/1.1");
    const QByteArray missing = withHost("GET /nowhere HTTP/1.1");
    const QByteArray closing = withHost("GET /health HTTP/1.1", "Connection: close\r\n");
    const QByteArray refresh = // 400: no refresh_token
        withHost("POST /auth/refresh HTTP/1.1", "Content-Type: application/json\r\nContent-Length: 2\r\n") + "{}";
    struct Case
    {
        const char *name;
        QByteArray batch; // sent in one write
        QList<int> statuses; // of its answers, in order
        bool closes; // after the last of them; else the connection stays for `next`
        QByteArray next = {}; // a request that closes (or the rest of one), sent after the answers
    };
    const QList<Case> cases{
        {"keep-alive, close", missing + closing, {404, 200}, true},
        {"four keep-alive, close", health + missing + health + missing + closing, {200, 404, 200, 404, 200}, true},
        {"HTTP/1.0 keep-alive, HTTP/1.0",
         "GET /nowhere HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET /health HTTP/1.0\r\n\r\n", {404, 200}, true},
        {"body, close", refresh + closing, {400, 200}, true},
        {"close in the middle", health + withHost("GET /nowhere HTTP/1.1", "Connection: close\r\n") + health + refresh,
         {200, 404}, true},
        {"keep-alive only", missing + health, {404, 200}, false, closing},
        {"body, keep-alive", refresh + health, {400, 200}, false, closing},
        {"a head split after the batch", health + "GET /hea", {200}, false,
         "lth HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"},
    };
    for (const Case &item : cases) {
        RawConnection connection(backend);
        connection.send(item.batch);
        for (const int status : item.statuses)
            EXPECT_EQ(statusOf(connection.waitResponse()), status) << item.name;
        if (!item.closes) {
            connection.send(item.next);
            EXPECT_EQ(statusOf(connection.waitResponse()), 200) << item.name;
        }
        EXPECT_TRUE(connection.waitClosed()) << item.name;
        EXPECT_TRUE(connection.received().isEmpty()) << item.name;
    }
}

// Line breaks in a body are the body's, whatever their kind: a request that
// arrives with its body in one write is read like one whose body comes
// later, alone and in a batch, on a public route and a signed-in one.
TEST(ConnectionLimitsTest, BodiesWithLineBreaksArriveWithTheirHead)
{
    TestBackend::Options options;
    options.refreshRotation = false; // the same refresh token serves every case
    TestBackend backend(options);
    const TestBackend::User user = backend.signIn();
    const auto withBody = [](const QByteArray &requestLine, const QByteArray &headers, const QByteArray &body) {
        return withHost(requestLine, headers + "Content-Type: application/json\r\nContent-Length: "
                                         + QByteArray::number(body.size()) + "\r\n")
               + body;
    };
    const QByteArray signedIn = "Authorization: Bearer " + user.accessToken.toLatin1() + "\r\nX-Device-Key: "
                                + user.deviceKey.toLatin1() + "\r\n";
    const QByteArray me = withHost("GET /users/me HTTP/1.1", signedIn + "Connection: close\r\n");
    struct Case
    {
        const char *name;
        QByteArray layout; // a JSON object with %1 for its member
    };
    const QList<Case> cases{
        {"indented with LF", "{\n  %1\n}"},
        {"indented with CRLF", "{\r\n  %1\r\n}"},
        {"lone CRs", "{\r%1\r}"},
        {"blank lines around it", "\n\n{%1}\r\n\r\n"},
    };
    int round = 0;
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        const auto json = [&](const QByteArray &member) { return QByteArray(item.layout).replace("%1", member); };
        const QByteArray refresh =
            withBody("POST /auth/refresh HTTP/1.1", {}, json("\"refresh_token\": \"" + user.refreshToken.toLatin1() + '"'));
        const auto rename = [&](const QByteArray &name) {
            return withBody("PATCH /users/profile HTTP/1.1", signedIn, json("\"name\": \"" + name + '"'));
        };

        // Each alone, in one write with its head.
        RawConnection alone(backend);
        alone.send(refresh);
        EXPECT_EQ(statusOf(alone.waitResponse()), 200);
        const QByteArray name = "Name " + QByteArray::number(++round);
        alone.send(rename(name));
        const QByteArray renamed = alone.waitResponse();
        ASSERT_EQ(statusOf(renamed), 200) << renamed.toStdString();
        EXPECT_TRUE(renamed.contains("\"name\":\"" + name + '"')) << renamed.toStdString();

        // In a batch with requests before and after it.
        RawConnection batch(backend);
        const QByteArray later = "Name " + QByteArray::number(++round);
        batch.send(withHost("GET /health HTTP/1.1") + refresh + rename(later) + me);
        for (const char *step : {"health", "refresh", "rename"})
            EXPECT_EQ(statusOf(batch.waitResponse()), 200) << step;
        const QByteArray mine = batch.waitResponse();
        EXPECT_EQ(statusOf(mine), 200);
        EXPECT_TRUE(mine.contains("\"name\":\"" + later + '"')) << mine.toStdString();
        EXPECT_TRUE(batch.waitClosed());
    }
}

// A HEAD answer is its head alone, whatever its status and whoever answers
// it: the answer to the request sent behind it starts right after it. Its
// Content-Length is that of the body the same answer to another method
// carries.
TEST(ConnectionLimitsTest, HeadAnswersEndWithTheirHead)
{
    TestBackend backend;
    const QString model = backend.createServiceAvatar();
    const QByteArray closingGet = withHost("GET /health HTTP/1.1", "Connection: close\r\n");
    struct Case
    {
        const char *name;
        QByteArray request; // after "HEAD "
        QByteArray twin; // a method that gets the same answer, with its body
        int status;
        bool closes; // a refusal: nothing behind it is answered
        QByteArray allow = {}; // a 405 names the methods the path takes
    };
    const QList<Case> cases{
        {"a route without HEAD", withHost("/health HTTP/1.1"), "DELETE", 405, false, "GET"},
        {"a model", withHost("/rpm/models/" + model.toLatin1() + ".glb HTTP/1.1"), "DELETE", 405, false, "GET"},
        {"a signed-in route without a token", withHost("/users/me HTTP/1.1"), "DELETE", 405, false, "GET"},
        {"a route with two methods", withHost("/avatars HTTP/1.1"), "DELETE", 405, false, "GET, POST"},
        {"no such route", withHost("/nowhere HTTP/1.1"), "GET", 404, false},
        {"a refused head", withHost("/health HTTP/1.1", "Transfer-Encoding: chunked\r\n"), "POST", 411, true},
        {"a refused length", withHost("/health HTTP/1.1", "Content-Length: " + declared + "\r\n"), "POST", 413, true},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        RawConnection other(backend);
        other.send(item.twin + ' ' + item.request);
        const QByteArray full = other.waitResponse();
        ASSERT_EQ(statusOf(full), item.status) << full.toStdString();
        const qsizetype bodySize = full.size() - (full.indexOf("\r\n\r\n") + 4);
        ASSERT_GT(bodySize, 0);

        RawConnection connection(backend);
        connection.send("HEAD " + item.request + closingGet);
        ASSERT_TRUE(connection.waitClosed());
        const QByteArray answers = connection.received();
        const qsizetype headEnd = answers.indexOf("\r\n\r\n") + 4;
        ASSERT_GT(headEnd, 4) << answers.toStdString();
        const QByteArray head = answers.left(headEnd);
        EXPECT_EQ(statusOf(head), item.status) << head.toStdString();
        EXPECT_TRUE(head.contains("\r\nContent-Length: " + QByteArray::number(bodySize) + "\r\n"))
            << head.toStdString();
        // Only a 405 has an Allow header, and it names the methods.
        EXPECT_EQ(head.contains("\r\nAllow: "), !item.allow.isEmpty()) << head.toStdString();
        EXPECT_EQ(full.contains("\r\nAllow: "), !item.allow.isEmpty()) << full.toStdString();
        if (!item.allow.isEmpty()) {
            EXPECT_TRUE(head.contains("\r\nAllow: " + item.allow + "\r\n")) << head.toStdString();
        }
        const QByteArray rest = answers.mid(headEnd);
        if (item.closes) {
            EXPECT_TRUE(rest.isEmpty()) << rest.toStdString();
        } else {
            EXPECT_TRUE(rest.startsWith("HTTP/1.1 200 ")) << rest.left(200).toStdString();
            EXPECT_EQ(rest.count("HTTP/1.1 "), 1);
        }
    }
}

// A client that asks for many large answers in one go and reads none holds
// only so much of them unsent in the server: past the limit the server takes
// no further request of its until it reads, and then answers every one,
// whatever ends the pipeline. A WebSocket handshake waits its turn like any
// other request and is answered only after the downloads before it.
TEST(ConnectionLimitsTest, AnswersAClientDoesNotReadStayUnderTheUnsentLimit)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    const qint64 limit = ServerLimits{}.maxUnsentBytes;
    // Large enough that a few answers outgrow the limit and the kernel's
    // socket buffers together.
    const QByteArray model = placeModel(backend, QStringLiteral("large"), 2 * 1024 * 1024);
    ASSERT_FALSE(model.isEmpty());
    const QByteArray download = withHost("GET /rpm/models/large.glb HTTP/1.1");
    struct Case
    {
        const char *name;
        QByteArray ending; // sent behind the downloads
        int status; // its answer
        bool closes; // after that answer
    };
    const QList<Case> cases{
        {"a closing request", withHost("GET /health HTTP/1.1", "Connection: close\r\n"), 200, true},
        {"a handshake without a valid token",
         "GET /ws/?token=bad&device_key=d HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         401, true},
        {"a handshake", chatHandshake(user), 101, false},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        RawConnection connection(backend);
        connection.socket.setReadBufferSize(64 * 1024); // this client reads nothing into its own memory either
        const int count = 40;
        connection.send(download.repeated(count) + item.ending);

        // The server's end of this connection: what it holds unsent right
        // after each request it takes. The server takes each request on a
        // turn of its own, queued behind the one before; once a turn passes
        // without one, it takes no more.
        QTcpSocket *served = serverEndOf(backend, connection.socket);
        ASSERT_NE(served, nullptr);
        QObject watcher;
        qint64 most = 0;
        int turns = 0;
        int turnsSeen = -1;
        bool quiet = false;
        std::function<void()> listen = [&] {
            if (turns == turnsSeen) {
                quiet = true;
                return;
            }
            turnsSeen = turns;
            QMetaObject::invokeMethod(&watcher, listen, Qt::QueuedConnection);
        };
        QObject::connect(served, &QTcpSocket::readyRead, &watcher, [&] {
            ++turns;
            most = std::max(most, served->bytesToWrite());
            if (most > limit && turnsSeen < 0)
                listen();
        });
        ASSERT_TRUE(waitUntil([&] { return quiet; }));
        const qint64 answerSize = model.size() + 1024; // its head included
        EXPECT_LE(most, limit + answerSize) << "one answer past the limit at most";

        // Reading, the client gets every answer, in order and whole.
        connection.socket.setReadBufferSize(0);
        for (int i = 0; i < count; ++i) {
            const QByteArray answer = connection.waitResponse();
            ASSERT_EQ(statusOf(answer), 200) << "answer " << i;
            EXPECT_TRUE(answer.endsWith(model)) << "answer " << i;
        }
        EXPECT_EQ(statusOf(connection.waitResponse()), item.status);
        if (item.closes) {
            EXPECT_TRUE(connection.waitClosed());
        }
        EXPECT_LE(most, limit + answerSize) << "nor while the client read";
    }
}

// A client that reads slowly behind a pipeline of large answers and large
// bodies gets every answer whole and in order: the time its requests wait
// in the server while it reads does not count against their head and body
// times, so nothing is refused and no answer is cut.
TEST(ConnectionLimitsTest, ASlowReaderGetsEveryAnswerWhole)
{
    TestBackend::Options options;
    options.limits.headTimeout = 1s;
    options.limits.bodyTimeout = 2s;
    options.limits.maxUnsentBytes = 256 * 1024;
    TestBackend backend(options);
    const QByteArray model = placeModel(backend, QStringLiteral("large"), 1024 * 1024);
    ASSERT_FALSE(model.isEmpty());
    const int downloads = 6;
    const int refreshes = 3;
    // A refresh with an unknown token, padded to the largest body taken.
    QByteArray refresh = "{\"refresh_token\": \"unknown\"}";
    refresh.insert(1, QByteArray(options.limits.maxBodyBytes - refresh.size(), ' '));
    const QByteArray batch =
        withHost("GET /rpm/models/large.glb HTTP/1.1").repeated(downloads)
        + (withHost("POST /auth/refresh HTTP/1.1", "Content-Type: application/json\r\nContent-Length: "
                                                       + QByteArray::number(refresh.size()) + "\r\n")
           + refresh)
              .repeated(refreshes)
        + withHost("GET /health HTTP/1.1", "Connection: close\r\n");

    RawConnection connection(backend);
    QTcpSocket *served = serverEndOf(backend, connection.socket);
    ASSERT_NE(served, nullptr);
    // Small socket buffers in the kernel both ways, so that the answers wait
    // in the server, not on the way.
    served->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
    connection.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
    connection.socket.setReadBufferSize(16 * 1024);
    connection.send(batch);

    // About 1.6 MB a second: the refreshes wait several seconds for the
    // downloads ahead of them, longer than their head and body times.
    QByteArray received;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] { received += connection.socket.read(16 * 1024); });
    reader.start(10ms);
    const bool closed = waitUntil(
        [&] {
            return connection.socket.state() == QAbstractSocket::UnconnectedState
                   && connection.socket.bytesAvailable() == 0;
        },
        60s);
    reader.stop();
    received += connection.socket.readAll();
    EXPECT_TRUE(closed);
    const qsizetype receivedSize = received.size();
    QList<QByteArray> whole;
    while (const std::optional<QByteArray> answer = takeAnswer(received))
        whole.append(*answer);
    ASSERT_EQ(whole.size(), downloads + refreshes + 1) << receivedSize << " bytes received";
    EXPECT_TRUE(received.isEmpty()) << "nothing but whole answers";
    for (int i = 0; i < downloads; ++i) {
        EXPECT_EQ(statusOf(whole.at(i)), 200) << "download " << i;
        EXPECT_TRUE(whole.at(i).endsWith(model)) << "download " << i;
    }
    for (int i = downloads; i < downloads + refreshes; ++i)
        EXPECT_EQ(statusOf(whole.at(i)), 401) << "refresh " << i - downloads << ": " << whole.at(i).toStdString();
    EXPECT_EQ(statusOf(whole.last()), 200);
}

// A client that ends its input right behind its requests (a half-close, as
// "nc -N" does) gets the answers to every request it finished, whole and in
// order, and then the connection closes; so does one whose pipeline ends in
// a head the server refuses: the refusal comes after the answers before it.
TEST(ConnectionLimitsTest, AnswersComeBeforeTheEndOfTheClientsInputOrARefusal)
{
    TestBackend backend;
    const QByteArray model = placeModel(backend, QStringLiteral("large"), 2 * 1024 * 1024);
    ASSERT_FALSE(model.isEmpty());
    const QByteArray download = withHost("GET /rpm/models/large.glb HTTP/1.1");
    const QByteArray strayLineFeed = "GET /health HTTP/1.1\nHost: 127.0.0.1\r\n\r\n";
    struct Case
    {
        const char *name;
        QByteArray batch;
        bool endInput;
        int downloads; // answered first
        QList<int> statuses = {}; // of the answers after the downloads
    };
    const QList<Case> cases{
        {"one request", withHost("GET /health HTTP/1.1"), true, 0, {200}},
        {"downloads", download.repeated(10), true, 10},
        {"downloads and an unfinished head", download.repeated(3) + "GET /hea", true, 3},
        {"downloads and a refused head", download.repeated(10) + strayLineFeed, false, 10, {400}},
        {"downloads, a refused head and the end", download.repeated(10) + strayLineFeed, true, 10, {400}},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        RawConnection connection(backend);
        connection.send(item.batch);
        if (item.endInput)
            connection.endInput();
        for (int i = 0; i < item.downloads; ++i) {
            const QByteArray answer = connection.waitResponse();
            ASSERT_EQ(statusOf(answer), 200) << "download " << i;
            EXPECT_TRUE(answer.endsWith(model)) << "download " << i;
        }
        for (const int status : item.statuses)
            EXPECT_EQ(statusOf(connection.waitResponse()), status);
        EXPECT_TRUE(connection.waitClosed());
        EXPECT_TRUE(connection.received().isEmpty());
    }
}

// Connections take turns, one request each: however long the pipelines of
// busy clients, another client's request waits for about one request of
// each busy connection, not for their pipelines.
TEST(ConnectionLimitsTest, BusyPipelinesTakeTurnsWithOtherClients)
{
    TestBackend::Options options;
    options.logRequests = true;
    // Small, so that the busy connections keep waiting on their clients.
    options.limits.maxUnsentBytes = 16 * 1024;
    TestBackend backend(options);
    constexpr int busy = 8;
    constexpr int pipeline = 30000;
    const QString busyLine = QStringLiteral("GET /health?from=busy ");
    std::vector<std::unique_ptr<RawConnection>> pipelines;
    const LogCapture log;
    for (int i = 0; i < busy; ++i) {
        auto connection = std::make_unique<RawConnection>(backend);
        QObject::connect(&connection->socket, &QIODevice::readyRead, &connection->socket,
                         [socket = &connection->socket] { socket->readAll(); });
        connection->send(withHost("GET /health?from=busy HTTP/1.1").repeated(pipeline));
        pipelines.push_back(std::move(connection));
    }
    RawConnection other(backend);
    ASSERT_TRUE(waitUntil([&] { return log.count(busyLine) >= busy * 100; }));

    const qsizetype sent = log.lines().size();
    other.send(withHost("GET /health?from=other HTTP/1.1"));
    ASSERT_EQ(statusOf(other.waitResponse()), 200);
    const QStringList lines = log.lines();
    qsizetype answered = sent;
    while (answered < lines.size() && !lines.at(answered).contains(QLatin1String("GET /health?from=other ")))
        ++answered;
    ASSERT_LT(answered, lines.size());
    const qsizetype busyBefore =
        std::count_if(lines.cbegin() + sent, lines.cbegin() + answered, [&](const QString &line) { return line.contains(busyLine); });
    EXPECT_LE(busyBefore, 3 * busy);
    // The pipelines were still long: the turns, not their end, let it through.
    EXPECT_LT(lines.size(), busy * pipeline / 2);
}

// One address holds only so many connections; those that end, by either
// side and in any way, make room again.
TEST(ConnectionLimitsTest, ConnectionsPerAddressAreCapped)
{
    TestBackend::Options options;
    options.limits.maxConnectionsPerPeer = 3;
    TestBackend backend(options);
    const TestBackend::User user = backend.signIn();
    const auto health = [&] {
        RawConnection probe(backend);
        probe.send(withHost("GET /health HTTP/1.1"));
        return statusOf(probe.waitResponse());
    };

    {
        auto first = std::make_unique<RawConnection>(backend);
        RawConnection second(backend);
        ChatClient chat(backend.chatSocketUrl(user));
        ASSERT_TRUE(chat.waitConnected());
        RawConnection over(backend);
        EXPECT_TRUE(over.waitClosed());
        EXPECT_EQ(statusOf(over.received()), 429);
        first.reset();
        EXPECT_TRUE(waitUntil([&] { return health() == 200; }));
    }
    EXPECT_TRUE(waitUntil([&] { return health() == 200; }));
    // Refused handshakes and refused requests give their place back too.
    TestBackend::User forged = user;
    forged.accessToken = QStringLiteral("forged");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(statusOf(rawExchange(backend, chatHandshake(forged))), 401);
        const QByteArray chunked = withHost("GET /health HTTP/1.1", "Transfer-Encoding: chunked\r\n");
        EXPECT_EQ(statusOf(rawExchange(backend, chunked)), 411);
        // The WebSocket server itself turns down a handshake without a key.
        QByteArray keyless = chatHandshake(user);
        keyless.replace("Sec-WebSocket-Key", "X-Other");
        RawConnection incomplete(backend);
        incomplete.send(keyless);
        EXPECT_TRUE(incomplete.waitClosed());
    }
    EXPECT_TRUE(waitUntil([&] { return health() == 200; }));
}

// Clients that read nothing of their answers keep no place of their
// address, however often they send a byte: each is cut once it has taken
// nothing for the idle time, and the address's next client is served.
TEST(ConnectionLimitsTest, ClientsThatReadNothingGiveTheirPlacesBack)
{
    TestBackend::Options options;
    options.limits.maxConnectionsPerPeer = 3;
    options.limits.idleTimeout = 1s;
    TestBackend backend(options);
    const QByteArray model = placeModel(backend, QStringLiteral("large"), 1024 * 1024);
    ASSERT_FALSE(model.isEmpty());
    std::vector<std::unique_ptr<RawConnection>> readers;
    for (int i = 0; i < options.limits.maxConnectionsPerPeer; ++i) {
        auto reader = std::make_unique<RawConnection>(backend);
        reader->socket.setReadBufferSize(64 * 1024);
        reader->socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        QTcpSocket *served = serverEndOf(backend, reader->socket);
        ASSERT_NE(served, nullptr);
        served->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
        reader->send(withHost("GET /rpm/models/large.glb HTTP/1.1"));
        // Its answer outgrows the kernel's buffers and waits in the server.
        ASSERT_TRUE(waitUntil([&] { return served->bytesToWrite() > 0; }));
        readers.push_back(std::move(reader));
    }
    int sent = 0;
    QTimer sender;
    QObject::connect(&sender, &QTimer::timeout, [&] {
        ++sent;
        for (const auto &reader : readers) {
            if (reader->isOpen())
                reader->send("\r\n");
        }
    });
    sender.start(options.limits.idleTimeout / 4);
    const auto health = [&] {
        RawConnection probe(backend);
        probe.send(withHost("GET /health HTTP/1.1"));
        return statusOf(probe.waitResponse());
    };
    EXPECT_EQ(health(), 429);
    EXPECT_TRUE(waitUntil([&] { return health() == 200; }));
    EXPECT_GE(sent, 2) << "sent on, each time within the idle time";
}
