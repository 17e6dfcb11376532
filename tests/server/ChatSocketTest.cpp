/*
 * Drives the chat WebSocket at /ws/ of a test backend end to end: handshake checks and refusals,
 * streamed replies, error frames, pings, fault injection, sign-out and token expiry, avatar
 * switches, frame size limits and idle closing. Two clients are used. ChatClient wraps a WebSocket
 * client that collects JSON frames. RawConnection writes bytes on a plain TCP socket, so malformed
 * handshakes and hand-built frames can be sent and the server's raw bytes read back. Most tests
 * share the ChatSocketTest fixture, which builds a backend and signs one user in before each test;
 * tests that need other options build their own TestBackend.
 */
#include "ServerTestSupport.h"

#include "server/BackendServer.h"

#include "platform/Log.h"
#include "support/QtMessages.h"
#include "support/TestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Gives the nested "data" object of a chat frame, or an empty object when it is missing or not an
// object.
QJsonObject dataOf(const QJsonObject &frame)
{
    return frame.value(QStringLiteral("data")).toObject();
}

// A streamed reply's chunks are cumulative, so the last frame's content is the whole text; an
// empty reply yields an empty string.
QString contentOf(const QList<QJsonObject> &reply)
{
    return reply.isEmpty() ? QString() : reply.last().value(QStringLiteral("content")).toString();
}

// Members are initialised in declaration order, so backend exists before signIn is called on it;
// swapping the two would call signIn on an unconstructed backend.
struct ChatSocketTest : ::testing::Test
{
    TestBackend backend;
    TestBackend::User user = backend.signIn();
};
} // namespace

TEST_F(ChatSocketTest, HandshakeNeedsAValidTokenAndADeviceKey)
{
    // The copy keeps the rest of the user's details, so only the token is wrong.
    TestBackend::User forged = user;
    forged.accessToken = QStringLiteral("forged");
    EXPECT_EQ(ChatClient(backend.chatSocketUrl(forged)).waitRefusedStatus(), 401);

    QUrl noToken = backend.chatSocketUrl(user);
    // setQuery replaces the whole query, which drops the token but keeps a device key.
    noToken.setQuery(QStringLiteral("device_key=ABC"));
    EXPECT_EQ(ChatClient(noToken).waitRefusedStatus(), 401);

    // QWebSocket reports a 400 without its status, so this one goes raw.
    const QByteArray handshake = "GET /ws/?token=" + user.accessToken.toLatin1()
                                 + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    // Here the token is valid but the device_key parameter is absent, which is refused with 400
    // rather than 401.
    EXPECT_TRUE(rawExchange(backend, handshake).startsWith("HTTP/1.1 400"));

    // Device keys holding an encoded line feed or NUL, at the end or in the middle, are each
    // refused with 400; the query is sent fully encoded, so those bytes reach the server only as
    // percent escapes.
    for (const QString &key : {QStringLiteral("ABC%0A"), QStringLiteral("A%0AB"), QStringLiteral("ABC%00")}) {
        QUrl badKey = backend.chatSocketUrl(user);
        badKey.setQuery(QStringLiteral("token=%1&device_key=%2").arg(user.accessToken, key));
        const QByteArray request = "GET /ws/?" + badKey.query(QUrl::FullyEncoded).toLatin1()
                                   + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                     "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
        EXPECT_EQ(statusOf(rawExchange(backend, request)), 400) << key.toStdString();
    }

    QUrl elsewhere = backend.chatSocketUrl(user);
    elsewhere.setPath(QStringLiteral("/chat/"));
    // Only /ws/ is the chat socket: the same handshake on another path gets 404.
    EXPECT_EQ(ChatClient(elsewhere).waitRefusedStatus(), 404);

    const QString avatarId = QStringLiteral("64f0c2a1b3d4e5f607182930");
    send(backend.request(user, "POST", QStringLiteral("/avatars"),
                         compact({{QStringLiteral("rpm_avatar_id"), avatarId}, {QStringLiteral("gender"), QStringLiteral("female")}})));
    // Once the user owns the avatar, a well-formed handshake naming it connects.
    ChatClient good(backend.chatSocketUrl(user, avatarId));
    EXPECT_TRUE(good.waitConnected());
}

// Handshakes that the WebSocket server could not take are refused like any
// other request: a JSON answer that says why, with Connection: close, one
// log line each, and nothing from Qt's own layers. Whatever passes gets its
// 101, and a plain request with the same lines is served.
TEST(ChatSocketRefusalTest, MalformedHandshakesGetAnAnswerThatSaysWhy)
{
    TestBackend::Options options;
    options.logRequests = true;
    TestBackend backend(options);
    const TestBackend::User user = backend.signIn();
    // Every case starts from this well-formed handshake and breaks one piece of it by string
    // replacement.
    const QByteArray valid = chatHandshake(user);
    const QString key = QStringLiteral("A WebSocket handshake needs a Sec-WebSocket-Key of 16 bytes in base64");
    const QString version = QStringLiteral("A WebSocket handshake needs Sec-WebSocket-Version: 13");
    const QString host = QStringLiteral("A WebSocket handshake needs a Host that names a host");
    const QString lines = QStringLiteral("A WebSocket handshake's lines are at most 8192 bytes");
    // A request line and a header line of `size` bytes, without their CRLF.
    const QByteArray requestLine = valid.left(valid.indexOf("\r\n"));
    // Inserts "&pad=" and 'a's just before " HTTP/" so the request line is exactly size bytes
    // without its CRLF: 5 bytes for "&pad=" plus size minus the line's original length. For
    // example, size 8191 gives a line of 8191 bytes, 8193 with its CRLF.
    const auto longTarget = [&](qsizetype size) {
        return QByteArray(requestLine).insert(requestLine.indexOf(" HTTP/"), "&pad=" + QByteArray(size - requestLine.size() - 5, 'a'));
    };
    // "X-Pad: " is 7 bytes, so the line is exactly size bytes before its CRLF; 8193 gives a header
    // line of 8193 bytes plus CRLF.
    const auto longHeader = [](qsizetype size) { return "X-Pad: " + QByteArray(size - 7, 'a'); };
    // from is replaced by to in the valid handshake; status and detail are the expected status and
    // the "detail" string of the JSON body.
    struct Case
    {
        const char *name;
        QByteArray from;
        QByteArray to;
        int status;
        QString detail;
    };
    // Cases that break the same rule share its detail text, so the many malformed hosts all expect
    // the one host message.
    const QList<Case> cases{
        {"no key", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n", "", 400, key},
        {"a key of two bytes", "dGhlIHNhbXBsZSBub25jZQ==", "abc=", 400, key},
        {"a key that is not base64", "dGhlIHNhbXBsZSBub25jZQ==", "dGhlIHNhbXBsZSBub25jZQ!!", 400, key},
        {"no version", "Sec-WebSocket-Version: 13\r\n", "", 400, version},
        {"version 8", "Sec-WebSocket-Version: 13", "Sec-WebSocket-Version: 8", 400, version},
        {"HTTP/1.0", " HTTP/1.1\r\n", " HTTP/1.0\r\n", 400, QStringLiteral("A WebSocket handshake needs HTTP/1.1")},
        {"an empty host", "Host: 127.0.0.1", "Host:", 400, QStringLiteral("A WebSocket handshake needs a Host")},
        {"two Connection lines", "Connection: Upgrade\r\n", "Connection: keep-alive\r\nConnection: Upgrade\r\n", 400,
         QStringLiteral("A WebSocket handshake needs one Connection header")},
        {"a host of a port only", "Host: 127.0.0.1", "Host: :80", 400, host},
        {"a host with a user", "Host: 127.0.0.1", "Host: a@b", 400, host},
        {"a host with a user and a port", "Host: 127.0.0.1", "Host: a@b:80", 400, host},
        {"a host of an at sign", "Host: 127.0.0.1", "Host: @", 400, host},
        {"a host of a colon", "Host: 127.0.0.1", "Host: :", 400, host},
        {"a host with a space", "Host: 127.0.0.1", "Host: a b", 400, host},
        {"a host that is not ASCII", "Host: 127.0.0.1", "Host: h\xc3\xa4st", 400, host},
        {"a request line of 8193 bytes with its CRLF", requestLine, longTarget(8191), 431, lines},
        {"a header line of 8193 bytes", "Connection: Upgrade\r\n", "Connection: Upgrade\r\n" + longHeader(8193) + "\r\n", 431,
         lines},
    };
    // Qt's own messages and the app log are captured across the whole loop, so the checks after it
    // cover every case at once.
    const QtMessages qt;
    const LogCapture log;
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        QByteArray handshake = valid;
        // Fails at once if a case's from text is not in the handshake, rather than sending the
        // valid handshake unchanged.
        ASSERT_TRUE(handshake.contains(item.from));
        handshake.replace(item.from, item.to);
        RawConnection connection(backend);
        connection.send(handshake);
        const QByteArray answer = connection.waitResponse();
        EXPECT_EQ(statusOf(answer), item.status) << answer.left(300).toStdString();
        // Every refusal answers with Connection: close, and the server then closes the connection.
        EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n")) << answer.left(300).toStdString();
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        EXPECT_EQ(QJsonDocument::fromJson(body).object().value(QStringLiteral("detail")).toString(), item.detail);
        EXPECT_TRUE(connection.waitClosed());
    }
    // One refusal log line per case: the 400 and 431 prefixes together must add up to the number
    // of cases.
    EXPECT_EQ(log.count(QStringLiteral("🚫 Server: GET /ws/ refused with 400: A WebSocket handshake needs"))
                  + log.count(QStringLiteral("🚫 Server: GET /ws/ refused with 431: A WebSocket handshake's lines")),
              cases.size());
    EXPECT_TRUE(qt.lines().isEmpty()) << qt.lines().join(QLatin1Char('\n')).toStdString();

    // At the limits: the handshake is the chat socket's, and a request that
    // is no handshake is served with the very lines.
    const QList<Case> passing{
        {"a request line of 8192 bytes with its CRLF", requestLine, longTarget(8190), 101, {}},
        {"a header line of 8192 bytes", "Connection: Upgrade\r\n", "Connection: Upgrade\r\n" + longHeader(8192) + "\r\n", 101,
         {}},
        {"a host with a port", "Host: 127.0.0.1", "Host: 127.0.0.1:80", 101, {}},
        {"a host by name", "Host: 127.0.0.1", "Host: localhost", 101, {}},
        {"an IPv6 host", "Host: 127.0.0.1", "Host: [::1]:8765", 101, {}},
    };
    // Runs every passing case plus the 431 and host cases from above; key, version, HTTP/1.0,
    // empty-host and Connection cases are skipped. Each is also sent as a plain request, which
    // must get 200, so the line limits and Host rules checked here only refuse handshakes.
    for (const Case &item : passing + cases) {
        if (item.status != 101 && item.status != 431 && item.detail != host)
            continue;
        SCOPED_TRACE(item.name);
        QByteArray handshake = valid;
        handshake.replace(item.from, item.to);
        if (item.status == 101) {
            RawConnection chat(backend);
            chat.send(handshake);
            EXPECT_EQ(statusOf(chat.waitResponse()), 101);
        }
        QByteArray plain = handshake;
        // Replacing the Upgrade and Connection: Upgrade pair and the /ws/? target turns the
        // handshake into an ordinary /health request, with every other line byte for byte the
        // same.
        plain.replace("Upgrade: websocket\r\nConnection: Upgrade\r\n", "Connection: close\r\n").replace("/ws/?", "/health?");
        RawConnection request(backend);
        request.send(plain);
        EXPECT_EQ(statusOf(request.waitResponse()), 200);
    }
    EXPECT_TRUE(qt.lines().isEmpty()) << qt.lines().join(QLatin1Char('\n')).toStdString();

    // What the server itself turns down is told the same way.
    TestBackend::User forged = user;
    forged.accessToken = QStringLiteral("forged");
    RawConnection refused(backend);
    refused.send(chatHandshake(forged));
    EXPECT_EQ(statusOf(refused.waitResponse()), 401);
    EXPECT_TRUE(refused.waitClosed());
    EXPECT_EQ(log.count(QStringLiteral("🚫 Server: GET /ws/ refused with 401: Not authenticated")), 1);
    EXPECT_TRUE(qt.lines().isEmpty()) << qt.lines().join(QLatin1Char('\n')).toStdString();
}

// The avatar named in the handshake must be one of the user's own: another
// user's is refused with the very answer an unknown one gets.
TEST_F(ChatSocketTest, HandshakeRefusesAnotherUsersAvatar)
{
    const QString avatarId = QStringLiteral("64f0c2a1b3d4e5f607182930");
    // A second user owns the avatar; the fixture's user owns none.
    const TestBackend::User owner = backend.signIn(QStringLiteral("owner@example.org"));
    ASSERT_EQ(send(backend.request(owner, "POST", QStringLiteral("/avatars"),
                                   compact({{QStringLiteral("rpm_avatar_id"), avatarId},
                                            {QStringLiteral("gender"), QStringLiteral("male")}})))
                  .statusCode,
              201);
    // Opens a fresh raw connection per call and returns the raw answer to the handshake for that
    // user and avatar.
    const auto handshake = [&](const TestBackend::User &who, const QString &avatar) {
        RawConnection connection(backend);
        connection.send(chatHandshake(who, avatar));
        return connection.waitResponse();
    };
    const QByteArray foreign = handshake(user, avatarId);
    const QByteArray unknown = handshake(user, QStringLiteral("0123456789abcdef01234567"));
    EXPECT_EQ(statusOf(foreign), 404);
    // From the blank line on, the answer to another user's avatar must match the answer for an
    // unknown id byte for byte.
    EXPECT_EQ(foreign.mid(foreign.indexOf("\r\n\r\n")), unknown.mid(unknown.indexOf("\r\n\r\n")));
    EXPECT_EQ(statusOf(unknown), 404);
    EXPECT_EQ(statusOf(handshake(owner, avatarId)), 101);
}

// Frames a client sends before its 101 has come (in the handshake's own
// write, or while an answer before the handshake is still unread) are read
// as frames once the chat socket has the connection: each ping gets its
// pong, a message its reply, later pings theirs, and no frame of the
// server's is masked.
TEST_F(ChatSocketTest, FramesSentBeforeThe101AreReadAsFrames)
{
    // A 2 MiB model to serve as "ahead"; it is far larger than the 64 KiB buffers set below, so
    // its download cannot be written out at once.
    const QByteArray model = placeModel(backend, QStringLiteral("ahead"), 2 * 1024 * 1024);
    ASSERT_FALSE(model.isEmpty());
    const QByteArray message = compact({{QStringLiteral("type"), QStringLiteral("message")},
                                        {QStringLiteral("content"), QStringLiteral("Hello there")},
                                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("mode"), QStringLiteral("chat")}}}});
    // Opcode 0x9 is a ping and 0x1 a text frame: ping "one", a chat message, then ping "two", in
    // that order.
    const QByteArray early = clientFrame(0x9, "one") + clientFrame(0x1, message) + clientFrame(0x9, "two");
    struct Case
    {
        const char *name;
        QByteArray ahead; // sent before the handshake
        bool apart; // the frames in a write of their own, while the 101 waits
    };
    // Either the frames follow the handshake in one write, or they are sent apart while a download
    // sent before the handshake is still unread.
    const QList<Case> cases{
        {"in the handshake's write", {}, false},
        {"while a download before it is unread", withHost("GET /rpm/models/ahead.glb HTTP/1.1"), true},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        RawConnection connection(backend);
        // Small client read and receive buffers and a small server send buffer keep the download
        // from draining, so the server still has bytes queued when the early frames arrive.
        connection.socket.setReadBufferSize(64 * 1024);
        connection.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        QTcpSocket *served = serverEndOf(backend, connection.socket);
        ASSERT_NE(served, nullptr);
        served->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
        if (item.apart) {
            connection.send(item.ahead + chatHandshake(user));
            // The download fills the kernel's buffers and waits in the
            // server's own: no 101 can have been written.
            ASSERT_TRUE(waitUntil([&] { return served->bytesToWrite() > 0; }));
            connection.send(early);
            // Bytes still queued after the frames are sent show they reached the server before any
            // 101 could be written.
            ASSERT_GT(served->bytesToWrite(), 0);
            // A read buffer size of 0 means unlimited in Qt, so the rest of the download and then
            // the 101 can be read.
            connection.socket.setReadBufferSize(0);
            const QByteArray download = connection.waitResponse();
            ASSERT_EQ(statusOf(download), 200);
            // The download ends with exactly the model's bytes, so no frame bytes were mixed into
            // it.
            EXPECT_TRUE(download.endsWith(model));
        } else {
            connection.send(chatHandshake(user) + early);
            connection.socket.setReadBufferSize(0);
        }
        ASSERT_EQ(statusOf(connection.waitResponse()), 101);

        QByteArray bytes;
        QList<ServerFrame> frames;
        // Appends newly received bytes and takes every complete server frame off the front; a
        // partial frame stays in bytes for the next call.
        const auto collect = [&] {
            bytes += connection.received();
            while (const std::optional<ServerFrame> frame = takeServerFrame(bytes))
                frames.append(*frame);
        };
        // Pong frames have opcode 0xa; their payloads are listed in arrival order.
        const auto pongs = [&] {
            QByteArrayList payloads;
            for (const ServerFrame &frame : frames) {
                if (frame.opcode == 0xa)
                    payloads.append(frame.payload);
            }
            return payloads;
        };
        // True once any text frame's data marks a reply as complete.
        const auto replied = [&] {
            return std::any_of(frames.cbegin(), frames.cend(), [](const ServerFrame &frame) {
                return frame.opcode == 0x1 && dataOf(QJsonDocument::fromJson(frame.payload).object()).value(QStringLiteral("complete")).toBool();
            });
        };
        EXPECT_TRUE(waitUntil([&] {
            collect();
            return pongs().size() >= 2 && replied();
        })) << pongs().size() << " pongs, " << frames.size() << " frames";
        connection.send(clientFrame(0x9, "three"));
        EXPECT_TRUE(waitUntil([&] {
            collect();
            return pongs().size() >= 3;
        }));
        // Pongs echo the ping payloads in the order they were sent, with the ping sent after the
        // 101 last.
        EXPECT_EQ(pongs(), (QByteArrayList{"one", "two", "three"}));
        // Under the WebSocket protocol, frames from server to client are never masked.
        for (const ServerFrame &frame : frames)
            EXPECT_FALSE(frame.masked) << "opcode " << int(frame.opcode);
        EXPECT_TRUE(connection.isOpen());
    }
}

TEST_F(ChatSocketTest, ReplyStreamsAsCumulativeChunksEndingInComplete)
{
    ChatClient chat(backend.chatSocketUrl(user));
    ASSERT_TRUE(chat.waitConnected());
    chat.sendMessage(QStringLiteral("I had a really bad day and I'm tired"));
    const QList<QJsonObject> reply = chat.waitForReply();
    // At least one partial chunk and the final one.
    ASSERT_GE(reply.size(), 2);

    // No topic was sent, so all frames must carry the topic id of the first frame.
    const QString topicId = reply.first().value(QStringLiteral("topic_id")).toString();
    EXPECT_FALSE(topicId.isEmpty());
    QString previous;
    for (qsizetype i = 0; i < reply.size(); ++i) {
        const QJsonObject &frame = reply.at(i);
        EXPECT_EQ(frame.value(QStringLiteral("type")).toString(), QStringLiteral("message"));
        EXPECT_EQ(frame.value(QStringLiteral("topic_id")).toString(), topicId);
        const QJsonObject data = dataOf(frame);
        EXPECT_EQ(data.value(QStringLiteral("role")).toString(), QStringLiteral("model"));
        // Only the last frame has complete set.
        EXPECT_EQ(data.value(QStringLiteral("complete")).toBool(), i == reply.size() - 1);
        EXPECT_TRUE(QDateTime::fromString(data.value(QStringLiteral("timestamp")).toString(), Qt::ISODate).isValid());
        const QString content = frame.value(QStringLiteral("content")).toString();
        // Each chunk repeats all earlier text and adds more, so previous ends as the whole reply.
        EXPECT_TRUE(content.startsWith(previous)) << i;
        EXPECT_GT(content.size(), previous.size());
        previous = content;
    }
    // The first frame carries the emotion hint, here "sad" for this message.
    EXPECT_EQ(dataOf(reply.first()).value(QStringLiteral("emotion_hint")).toString(), QStringLiteral("sad"));

    // The topic is named from the first message; both messages are stored.
    const QJsonObject topics = jsonObject(send(backend.request(user, "GET", QStringLiteral("/topics"))));
    ASSERT_EQ(topics.value(QStringLiteral("total")).toInt(), 1);
    const QJsonObject topic = topics.value(QStringLiteral("items")).toArray().at(0).toObject();
    EXPECT_EQ(topic.value(QStringLiteral("id")).toString(), topicId);
    // The topic is named with a leading part of the first message, not its full text.
    EXPECT_EQ(topic.value(QStringLiteral("name")).toString(), QStringLiteral("I had a really bad day"));
    const QJsonArray messages = jsonObject(send(backend.request(user, "GET", QStringLiteral("/messages/user/paginated?currentPage=1&pageSize=10&topicId=") + topicId)))
                                    .value(QStringLiteral("messages")).toArray();
    // The newest message comes first: the model's reply, equal to the last cumulative chunk,
    // precedes the user's message.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.at(0).toObject().value(QStringLiteral("sender")).toString(), QStringLiteral("model"));
    EXPECT_EQ(messages.at(0).toObject().value(QStringLiteral("message")).toString(), previous);
    EXPECT_EQ(messages.at(1).toObject().value(QStringLiteral("sender")).toString(), QStringLiteral("user"));
}

TEST_F(ChatSocketTest, FollowUpsStayInTheTopicAndRepliesKeepTheirOrder)
{
    ChatClient chat(backend.chatSocketUrl(user));
    ASSERT_TRUE(chat.waitConnected());
    chat.sendMessage(QStringLiteral("Hello!"));
    const QString topicId = chat.waitForReply().last().value(QStringLiteral("topic_id")).toString();

    // Both follow-ups are sent before either reply is read, so the replies must come back in the
    // order the messages were sent.
    chat.sendMessage(QStringLiteral("Give me a list of tips for learning guitar"), topicId);
    chat.sendMessage(QStringLiteral("Write a python function for fibonacci"), topicId);
    const QList<QJsonObject> list = chat.waitForReply();
    const QList<QJsonObject> code = chat.waitForReply();
    // The list reply must hold a markdown bullet line, the code reply a python fenced block with
    // the function.
    EXPECT_TRUE(contentOf(list).contains(QStringLiteral("\n- "))) << contentOf(list).toStdString();
    EXPECT_TRUE(contentOf(code).contains(QStringLiteral("```python\n")));
    EXPECT_TRUE(contentOf(code).contains(QStringLiteral("def fibonacci")));
    EXPECT_EQ(dataOf(code.first()).value(QStringLiteral("emotion_hint")).toString(), QStringLiteral("thinking"));
    for (const QJsonObject &frame : list + code)
        EXPECT_EQ(frame.value(QStringLiteral("topic_id")).toString(), topicId);
    // Follow-ups that name the topic add no new topic.
    EXPECT_EQ(jsonObject(send(backend.request(user, "GET", QStringLiteral("/topics")))).value(QStringLiteral("total")).toInt(), 1);
}

TEST_F(ChatSocketTest, BadFramesGetErrorFrames)
{
    ChatClient chat(backend.chatSocketUrl(user));
    ASSERT_TRUE(chat.waitConnected());
    struct Case
    {
        QString frame;
        int code;
        QString roomId;
    };
    // Malformed JSON, a non-object, an unknown type, blank content, an unknown mode, a topic id
    // that is not found, topic ids holding path or line-feed characters, and content holding a
    // NUL. Only the topic that is not found gets 404 and is named in room_id; all the others get
    // 400 with no room_id.
    const QList<Case> cases{
        {QStringLiteral("{not json"), 400, {}},
        {QStringLiteral("[1,2]"), 400, {}},
        {QStringLiteral(R"({"type":"dance"})"), 400, {}},
        {QStringLiteral(R"({"type":"message","content":"   ","data":{"mode":"chat"}})"), 400, {}},
        {QStringLiteral(R"({"type":"message","content":"hi","data":{"mode":"shout"}})"), 400, {}},
        {QStringLiteral(R"({"type":"message","content":"hi","data":{"mode":"chat"},"topic_id":"missing-topic"})"), 404,
         QStringLiteral("missing-topic")},
        {QStringLiteral(R"({"type":"message","content":"hi","topic_id":"../x"})"), 400, {}},
        {QStringLiteral(R"({"type":"message","content":"hi","topic_id":"nl-test\n"})"), 400, {}},
        {QStringLiteral(R"({"type":"message","content":"a\u0000b"})"), 400, {}},
    };
    for (const Case &item : cases) {
        chat.socket.sendTextMessage(item.frame);
        const QList<QJsonObject> reply = chat.waitForReply();
        // Each bad frame gets exactly one error frame and no reply stream.
        ASSERT_EQ(reply.size(), 1) << item.frame.toStdString();
        EXPECT_TRUE(reply.first().value(QStringLiteral("error")).isString());
        EXPECT_EQ(reply.first().value(QStringLiteral("code")).toInt(), item.code) << item.frame.toStdString();
        EXPECT_EQ(reply.first().value(QStringLiteral("room_id")).toString(), item.roomId);
    }
    // The socket stays usable.
    chat.sendMessage(QStringLiteral("Still there?"));
    EXPECT_TRUE(dataOf(chat.waitForReply().last()).value(QStringLiteral("complete")).toBool());
}

TEST_F(ChatSocketTest, PingGetsPong)
{
    ChatClient chat(backend.chatSocketUrl(user));
    ASSERT_TRUE(chat.waitConnected());
    // An application ping sent as a JSON message, not a WebSocket ping frame; the answer is a JSON
    // frame of type pong.
    chat.send({{QStringLiteral("type"), QStringLiteral("ping")}, {QStringLiteral("timestamp"), QStringLiteral("2025-03-01T09:15:00Z")}});
    ASSERT_TRUE(waitUntil([&] { return !chat.frames.isEmpty(); }));
    EXPECT_EQ(chat.frames.first().value(QStringLiteral("type")).toString(), QStringLiteral("pong"));
}

TEST_F(ChatSocketTest, FaultSwitchesRefuseFailAndDrop)
{
    // The fault counts down from 1, so only this handshake is refused and the next one connects.
    backend.setFault(QStringLiteral("/ws/"), FaultMode::Unauthorized, 1);
    EXPECT_EQ(ChatClient(backend.chatSocketUrl(user)).waitRefusedStatus(), 401);

    ChatClient chat(backend.chatSocketUrl(user));
    ASSERT_TRUE(chat.waitConnected());
    // A server-error fault on the socket's path turns the next message into a single error frame
    // with code 500.
    backend.setFault(QStringLiteral("/ws/"), FaultMode::ServerError, 1);
    chat.sendMessage(QStringLiteral("Hi"));
    const QList<QJsonObject> failed = chat.waitForReply();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().value(QStringLiteral("code")).toInt(), 500);

    // The same kind of rule in its string form: drop the connection once on GET /ws/. The socket
    // is cut mid-reply, so the last frame seen is not complete.
    backend.setFault(QStringLiteral("GET /ws/=drop:1"));
    chat.sendMessage(QStringLiteral("Tell me a long story about the sea and the stars and the wind"));
    EXPECT_TRUE(chat.waitDisconnected());
    ASSERT_EQ(chat.frames.size(), 2);
    EXPECT_FALSE(dataOf(chat.frames.last()).value(QStringLiteral("complete")).toBool());
}

TEST_F(ChatSocketTest, SigningOutEndsTheSocket)
{
    ChatClient chat(backend.chatSocketUrl(user));
    ASSERT_TRUE(chat.waitConnected());
    // Logging out with the refresh token also ends the open socket: the next message gets an error
    // frame with code 401, then the socket closes.
    send(backend.request(user, "POST", QStringLiteral("/auth/logout"), compact({{QStringLiteral("refresh_token"), user.refreshToken}})));
    chat.sendMessage(QStringLiteral("Hi"));
    const QList<QJsonObject> reply = chat.waitForReply();
    ASSERT_FALSE(reply.isEmpty());
    EXPECT_EQ(reply.first().value(QStringLiteral("code")).toInt(), 401);
    EXPECT_TRUE(chat.waitDisconnected());
}

// A socket lives as long as the access token it was opened with: its first
// frame after the token's end closes it (1008, saying why) unanswered, and a
// socket opened with a refreshed token talks on.
TEST_F(ChatSocketTest, AnExpiredTokenClosesTheSocketAtItsNextFrame)
{
    ChatClient chat(backend.chatSocketUrl(user));
    ASSERT_TRUE(chat.waitConnected());
    chat.sendMessage(QStringLiteral("Hello"));
    const QList<QJsonObject> reply = chat.waitForReply();
    ASSERT_TRUE(dataOf(reply.last()).value(QStringLiteral("complete")).toBool());
    const QString topicId = reply.last().value(QStringLiteral("topic_id")).toString();

    // Moves the backend's clock forward by the token's lifetime, to the token's end.
    backend.advanceClock(user.expiresIn);
    chat.sendMessage(QStringLiteral("Are you still there?"), topicId);
    ASSERT_TRUE(chat.waitDisconnected());
    EXPECT_EQ(chat.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_TRUE(chat.socket.closeReason().contains(QStringLiteral("expired"))) << chat.socket.closeReason().toStdString();
    // The message sent after expiry gets no frame at all: the count still equals the first
    // reply's.
    EXPECT_EQ(chat.frames.size(), reply.size());

    // Sent without an access token; the refresh token alone gets a new access token.
    const HttpResponse refreshed = send(plainRequest("POST", backend.url(QStringLiteral("/auth/refresh")),
                                                     compact({{QStringLiteral("refresh_token"), user.refreshToken}})));
    ASSERT_EQ(refreshed.statusCode, 200);
    TestBackend::User renewed = user;
    renewed.accessToken = jsonObject(refreshed).value(QStringLiteral("access_token")).toString();
    const QString messages = QStringLiteral("/messages/user/paginated?currentPage=1&pageSize=10&topicId=") + topicId;
    // Only the first exchange is stored: the user's message and its reply, not the message sent
    // after expiry.
    EXPECT_EQ(jsonObject(send(backend.request(renewed, "GET", messages))).value(QStringLiteral("total")).toInt(), 2);
    // A socket opened with the renewed token can go on in the same topic.
    ChatClient again(backend.chatSocketUrl(renewed));
    ASSERT_TRUE(again.waitConnected());
    again.sendMessage(QStringLiteral("Are you still there?"), topicId);
    EXPECT_TRUE(dataOf(again.waitForReply().last()).value(QStringLiteral("complete")).toBool());
}

TEST_F(ChatSocketTest, AvatarSwitchesShapeTheCompanion)
{
    const QString avatarId = QStringLiteral("64f0c2a1b3d4e5f607182930");
    send(backend.request(user, "POST", QStringLiteral("/avatars"),
                         compact({{QStringLiteral("rpm_avatar_id"), avatarId}, {QStringLiteral("gender"), QStringLiteral("female")}})));
    ChatClient chat(backend.chatSocketUrl(user, avatarId));
    ASSERT_TRUE(chat.waitConnected());
    // With memory on, a name told once comes back in later replies.
    chat.sendMessage(QStringLiteral("My name is Robin"));
    EXPECT_TRUE(contentOf(chat.waitForReply()).contains(QStringLiteral("Robin")));
    chat.sendMessage(QStringLiteral("Hi"));
    EXPECT_TRUE(contentOf(chat.waitForReply()).contains(QStringLiteral("Robin")));

    // Forgetting: the memory reset and the switch both stop the name coming back.
    send(backend.request(user, "POST", QStringLiteral("/avatar-settings/%1/reset-memory").arg(avatarId)));
    chat.sendMessage(QStringLiteral("Hi"));
    EXPECT_FALSE(contentOf(chat.waitForReply()).contains(QStringLiteral("Robin")));
    // With use_memory off, a newly told name is not kept for later replies.
    send(backend.request(user, "PUT", QStringLiteral("/avatar-settings/") + avatarId, compact({{QStringLiteral("use_memory"), false}})));
    chat.sendMessage(QStringLiteral("My name is Sam"));
    chat.waitForReply();
    chat.sendMessage(QStringLiteral("Hello"));
    EXPECT_FALSE(contentOf(chat.waitForReply()).contains(QStringLiteral("Sam")));

    // A hostile message starts a conflict; an apology ends it.
    const auto relationship = [&] {
        return jsonArray(send(backend.request(user, "GET", QStringLiteral("/avatars/overview"))))
            .at(0).toObject().value(QStringLiteral("relationship")).toObject();
    };
    // A hostile message gets a sad emotion hint, and the relationship is flagged in conflict with
    // a time stamp.
    chat.sendMessage(QStringLiteral("You are useless"));
    EXPECT_EQ(dataOf(chat.waitForReply().first()).value(QStringLiteral("emotion_hint")).toString(), QStringLiteral("sad"));
    EXPECT_TRUE(relationship().value(QStringLiteral("in_conflict")).toBool());
    EXPECT_TRUE(relationship().value(QStringLiteral("last_conflict_at")).isString());
    chat.sendMessage(QStringLiteral("Sorry about that"));
    chat.waitForReply();
    EXPECT_FALSE(relationship().value(QStringLiteral("in_conflict")).toBool());
}

// A frame (or a message in fragments) over the size limit closes the
// socket with 1009 as soon as its header arrives: the payload is not read.
TEST_F(ChatSocketTest, OversizedFramesCloseTheSocketUnread)
{
    // The declared length is 100 MiB, far above any frame the socket takes.
    const quint64 declared = 100 * 1024 * 1024;
    // Memory is measured before and after, to show the server did not buffer the declared payload.
    const qint64 before = residentBytes();
    RawConnection connection(backend);
    connection.send(chatHandshake(user));
    ASSERT_EQ(statusOf(connection.waitResponse()), 101);
    // Only the header is sent, so the close must come before any payload has been read.
    connection.send(clientFrameHeader(0x1, declared));
    ASSERT_TRUE(waitUntil([&] { return connection.socket.bytesAvailable() >= 4 || !connection.isOpen(); }));
    const QByteArray close = connection.received();
    ASSERT_GE(close.size(), 4);
    // In a close frame the two bytes after the length byte hold the status code, big-endian; 1009
    // means the message is too big.
    EXPECT_EQ(quint8(close.at(0)), 0x88); // a close frame
    EXPECT_EQ((quint8(close.at(2)) << 8) | quint8(close.at(3)), 1009);
    // The full declared payload is pushed anyway; the server must drop it, so memory grows by less
    // than 32 MiB.
    connection.sendFiller(qint64(declared));
    EXPECT_TRUE(connection.waitClosed());
    EXPECT_LT(residentBytes() - before, 32 * 1024 * 1024);

    // Fragments that each fit but add up to too much.
    RawConnection pieces(backend);
    pieces.send(chatHandshake(user));
    ASSERT_EQ(statusOf(pieces.waitResponse()), 101);
    // Two fragments of 700 KiB each, 1400 KiB together: each alone passes, so the close shows the
    // limit applies to the whole message.
    const QByteArray half(700 * 1024, 'a');
    QByteArray first = clientFrameHeader(0x1, quint64(half.size()));
    // A first byte of 0x01 clears FIN with opcode text, so a continuation frame (opcode 0x0)
    // completes the message.
    first[0] = char(0x01); // not final
    pieces.send(first + half + clientFrameHeader(0x0, quint64(half.size())) + half);
    ASSERT_TRUE(waitUntil([&] { return pieces.socket.bytesAvailable() >= 4 || !pieces.isOpen(); }));
    const QByteArray closed = pieces.received();
    ASSERT_GE(closed.size(), 4);
    EXPECT_EQ((quint8(closed.at(2)) << 8) | quint8(closed.at(3)), 1009);
}

// A socket that answers nothing at all (not even the server's ping) is
// closed after the idle time; a live client, silent or not, stays. The live
// client answers the ping on the server's thread within half the idle time:
// long enough that a stall of a loaded machine cannot close it.
TEST(ChatSocketIdleTest, SilentPeersAreClosedLiveOnesStay)
{
    TestBackend::Options options;
    // A 3 s idle time keeps the test short.
    options.limits.chatIdleTimeout = 3s;
    TestBackend backend(options);
    const TestBackend::User user = backend.signIn();
    ChatClient live(backend.chatSocketUrl(user)); // answers pings by itself
    ASSERT_TRUE(live.waitConnected());
    // The raw connection never reads or replies after its 101, so it answers neither the server's
    // ping nor its close.
    RawConnection gone(backend);
    gone.send(chatHandshake(user));
    ASSERT_EQ(statusOf(gone.waitResponse()), 101);

    // Closed once the idle time is over and its unanswered close has waited.
    ASSERT_TRUE(gone.waitClosed(options.limits.chatIdleTimeout + 10s));
    const QByteArray frames = gone.received();
    // First a ping (0x89, empty), then a close frame with 1001.
    ASSERT_GE(frames.size(), 6);
    // 0x89 is FIN plus opcode ping.
    EXPECT_EQ(quint8(frames.at(0)), 0x89);
    // The close frame is found by its first byte; its status code sits two bytes after it.
    const qsizetype close = frames.indexOf(char(0x88));
    ASSERT_GE(close, 0);
    EXPECT_EQ((quint8(frames.at(close + 2)) << 8) | quint8(frames.at(close + 3)), 1001);

    // The live client answered the ping, so it is still connected and still served.
    EXPECT_EQ(live.socket.state(), QAbstractSocket::ConnectedState);
    live.sendMessage(QStringLiteral("Still there?"));
    EXPECT_FALSE(live.waitForReply().isEmpty());
}
