// What one connection may send and how long it may take, tried on raw
// sockets with requests that no well-behaved client sends.
#include "ServerTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
const QByteArray declared = QByteArray::number(64 * 1024 * 1024);

QByteArray withHost(const QByteArray &requestLine, const QByteArray &headers = {})
{
    return requestLine + "\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}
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
    };
    for (const Case &item : cases) {
        RawConnection connection(backend);
        connection.send(item.request);
        const QByteArray answer = connection.waitResponse();
        EXPECT_EQ(statusOf(answer), item.status) << item.name << ": " << answer.left(200).toStdString();
        EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n")) << item.name;
    }

    // Blank lines before a request line, and a keep-alive connection with a
    // body between two requests.
    RawConnection connection(backend);
    const QByteArray json = "Content-Type: application/json\r\nContent-Length: 2\r\n";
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
