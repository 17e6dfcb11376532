/*
 * Tests the WebSocket side of ChatService: the socket URL it builds, and, against a scripted
 * socket server that records each client's request URL, received frames and close code, connecting
 * once, streaming replies, error frames, cancellation, keep-alive pings and idle timeout on a
 * manual media clock, and teardown by disconnect, destruction or session end. The fixture signs in
 * with a token that needs percent-encoding, so every connect also checks encoding. The last tests
 * use the local backend for real replies, injected faults, token expiry and connects that overtake
 * each other. Each send returns a ChatReplyStream that a newer send, a disconnect or a lost socket
 * ends.
 */
#include "ChatTestSupport.h"
#include "ScriptedChatServer.h"

#include "conversation/chat/ChatService.h"

#include "backend/DeviceKeyStore.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
// Holds space, '+', '&', '=' and '%', each of which must be percent-encoded in a query value.
const QString trickyToken = QStringLiteral("a b+c&d=e%f");

// The frame the service is expected to send for a message: type, content and the mode under data,
// with topic_id only when a topic is given. The "chat" default matches ChatMode::chat.
QJsonObject messageFrame(const QString &content, const std::optional<QString> &topicId = std::nullopt,
                         const QString &mode = QStringLiteral("chat"))
{
    QJsonObject frame{{"type", "message"}, {"content", content}, {"data", QJsonObject{{"mode", mode}}}};
    if (topicId)
        frame.insert("topic_id", *topicId);
    return frame;
}

// Counts "userUnauthorized" while it lives.
struct UnauthorizedCounter
{
    UnauthorizedCounter()
    {
        EventBus::shared().observe(BusEvents::UserUnauthorized, &context, [this](const BusEvent &) { ++count; });
    }
    // Serves only as the owner object passed to observe for this subscription.
    QObject context;
    int count = 0;
};

// The chat service against a scripted socket server, signed in with a token
// that needs encoding.
class ScriptedSocketTest : public ChatFixture
{
protected:
    // No refresh token is passed, so no renewal is attempted against the scripted server.
    void SetUp() override { signIn(server.baseURL(), QStringLiteral("u1"), trickyToken); }

    // Always sends in chat mode with the fourth sendMessage argument left empty.
    ChatReplyStream send(const QString &text, const std::optional<QString> &topicId = std::nullopt,
                         const std::optional<QString> &avatarId = std::nullopt)
    {
        return awaitTask(service.sendMessage(text, topicId, ChatMode::chat, std::nullopt, avatarId));
    }

    ScriptedChatServer server;
    // Declared after server so its base URL is ready when this initialises.
    ChatService service{server.baseURL()};
};
} // namespace

TEST(ChatSocketURLTest, SchemePathAndEncodedValues)
{
    struct Case
    {
        QString base;
        QString token;
        std::optional<QString> avatarId;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {"https://api.example/api", "tok", std::nullopt, "wss://api.example/api/ws/?token=tok&device_key=KEY"},
        {"http://127.0.0.1:8765", "tok", "64f0c2a1", "ws://127.0.0.1:8765/ws/?token=tok&device_key=KEY&avatar_id=64f0c2a1"},
        {"http://h/", "tok", "", "ws://h//ws/?token=tok&device_key=KEY"},
        {"http://h", "a b%", std::nullopt, "ws://h/ws/?token=a%20b%25&device_key=KEY"},
        {"http://h", "a+b&c=d", "x&y", "ws://h/ws/?token=a%2Bb%26c%3Dd&device_key=KEY&avatar_id=x%26y"},
        {"not a base", "tok", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        // FullyEncoded keeps the percent-escapes, so the comparison sees the exact text sent on
        // the wire.
        const std::optional<QUrl> url = ChatService::socketURL(c.base, c.token, QStringLiteral("KEY"), c.avatarId);
        EXPECT_EQ(url ? std::optional(url->toString(QUrl::FullyEncoded)) : std::nullopt, c.expected)
            << c.base.toStdString() << " " << c.token.toStdString();
    }
}

TEST_F(ScriptedSocketTest, ConnectsOnceWithTheAddressAndSendsMessageFrames)
{
    // A base with a path keeps it, so the socket lives at /api/ws/.
    ChatService atPath(server.baseURL() + QStringLiteral("/api"));
    ChatReplyStream first = awaitTask(
        atPath.sendMessage(QStringLiteral("Hello"), std::nullopt, ChatMode::chat, std::nullopt, QStringLiteral("av-1")));
    ASSERT_TRUE(server.waitForFrames(1));
    const QUrl requested = server.client(0).requestUrl;
    EXPECT_EQ(requested.path(), "/api/ws/");
    const QUrlQuery query(requested);
    EXPECT_EQ(query.queryItemValue("token", QUrl::FullyDecoded), trickyToken);
    // The token decodes back exactly, and no space is sent as '+'.
    EXPECT_FALSE(requested.query(QUrl::FullyEncoded).contains(QLatin1Char('+')));
    EXPECT_EQ(query.queryItemValue("avatar_id"), "av-1");
    // A device key is made on first need, upper-case, and kept.
    const QString deviceKey = query.queryItemValue("device_key");
    // An upper-case 8-4-4-4-12 hex key, and the stored key must equal the one sent.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(deviceKey).hasMatch())
        << deviceKey.toStdString();
    EXPECT_EQ(awaitTask(DeviceKeyStore::load()), deviceKey);
    EXPECT_EQ(server.client(0).received.at(0), messageFrame("Hello"));
    EXPECT_TRUE(atPath.isConnected());
    // One session task stands for the open connection; it is gone after disconnect.
    EXPECT_EQ(UserSessionTaskManager::shared().taskCount(), 1);

    // Connected: the same socket, whatever avatar id comes along.
    ChatReplyStream second = awaitTask(atPath.sendMessage(QStringLiteral("More"), QStringLiteral("t1"), ChatMode::voice,
                                                          std::nullopt, QStringLiteral("av-2")));
    // Still one client: a connected service reuses its socket and the new avatar id is not
    // applied, though the topic and voice mode do reach the frame.
    ASSERT_TRUE(server.waitForFrames(2));
    EXPECT_EQ(server.client(0).received.at(1), messageFrame("More", QStringLiteral("t1"), QStringLiteral("voice")));
    EXPECT_EQ(server.clients().size(), 1);

    atPath.disconnect();
    // The second disconnect on a closed service changes nothing.
    atPath.disconnect(); // harmless
    ASSERT_TRUE(server.waitForClose(0));
    EXPECT_EQ(server.client(0).closeCode, int(QWebSocketProtocol::CloseCodeGoingAway));
    EXPECT_FALSE(atPath.isConnected());
    // Disconnecting clears the last activity time along with the connection.
    EXPECT_FALSE(atPath.lastActivityTime());
    EXPECT_EQ(UserSessionTaskManager::shared().taskCount(), 0);

    // A reconnect reuses the stored device key, and without an avatar id the query has no
    // avatar_id item.
    ChatReplyStream third = awaitTask(atPath.sendMessage(QStringLiteral("Again"), std::nullopt, ChatMode::chat,
                                                         std::nullopt, std::nullopt));
    ASSERT_TRUE(server.waitForClients(2));
    EXPECT_EQ(QUrlQuery(server.client(1).requestUrl).queryItemValue("device_key"), deviceKey);
    EXPECT_FALSE(QUrlQuery(server.client(1).requestUrl).hasQueryItem("avatar_id"));
}

TEST_F(ScriptedSocketTest, StreamsChunksSkippingEchoesAndIgnoringOtherFrames)
{
    ChatReplyStream stream = send(QStringLiteral("Hello"));
    ASSERT_TRUE(server.waitForFrames(1));
    // A chunk with the user role is the echo of the sent message and is skipped.
    server.sendChunk("Hello", false, "t1", {{"role", "user"}});
    server.send({{"type", "pong"}, {"timestamp", "2025-03-01T09:15:00Z"}});
    // The pong, the content-less message, the other type and the non-JSON text are all ignored
    // without ending the reply.
    server.send({{"type", "message"}, {"topic_id", "t1"}});   // no content
    server.send({{"type", "typing"}, {"content", "..."}});   // other type
    server.sendText(QStringLiteral("not json"));
    // A message frame with content counts as a chunk even without the final flag, and its emotion
    // hint is read from data.
    server.send({{"type", "message"}, {"content", "One"}, {"topic_id", "t1"}, {"data", QJsonObject{{"emotion_hint", "happy"}}}});
    server.sendChunk("One two", false);
    server.sendChunk("One two three", true);
    server.sendChunk("Late", false, "t2"); // after the end: the next reply's first

    // Three chunks remain: "One", "One two" and the final "One two three".
    const QList<ChatReplyChunk> chunks = readChunks(stream);
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].message.content, "One");
    EXPECT_EQ(chunks[0].message.emotionHint, "happy");
    EXPECT_EQ(chunks[2].message.content, "One two three");
    // The two chunks sent without a topic id still carry t1 from the earlier frame.
    for (const ChatReplyChunk &chunk : chunks) {
        EXPECT_EQ(chunk.topicId, "t1");
        EXPECT_EQ(chunk.message.role, ChatMessage::ChatRole::model);
        EXPECT_FALSE(chunk.message.isError);
    }
    EXPECT_TRUE(stream.isFinished());
    // A finished stream keeps returning nullopt.
    EXPECT_EQ(awaitTask(stream.next()), std::nullopt);

    ChatReplyStream next = send(QStringLiteral("Next"), QStringLiteral("t1"));
    // The next reply begins with the buffered "Late" chunk and its t2 topic, then this empty final
    // chunk.
    server.sendChunk("", true, "t2");
    const std::optional<ChatReplyChunk> late = awaitTask(next.next());
    ASSERT_TRUE(late);
    EXPECT_EQ(late->message.content, "Late");
    EXPECT_EQ(late->topicId, "t2");
    EXPECT_EQ(readReply(next), QStringList{""}); // an empty chunk is a chunk
}

TEST_F(ScriptedSocketTest, AnErrorFrameEndsTheReplyWithTheModelsApology)
{
    ChatReplyStream stream = send(QStringLiteral("Hello"), QStringLiteral("t7"));
    ASSERT_TRUE(server.waitForFrames(1));
    // Captured only from here, so the log checks below see the error frame's handling.
    LogCapture log;
    server.sendChunk("Partial", false, "t7");
    // The error key makes this an error frame; its content "x" is never delivered as a chunk.
    server.send({{"type", "message"}, {"content", "x"}, {"error", "Topic not found"}, {"code", 404}, {"room_id", "t7"}});
    const QList<ChatReplyChunk> chunks = readChunks(stream);
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_EQ(chunks[0].message.content, "Partial");
    const ChatReplyChunk &apology = chunks[1];
    // The fixed apology is delivered as a model message flagged isError, while only the server's
    // error text goes to the log.
    EXPECT_EQ(apology.message.content, "Oops! Something went wrong ...");
    EXPECT_EQ(apology.message.role, ChatMessage::ChatRole::model);
    EXPECT_TRUE(apology.message.isError);
    EXPECT_EQ(apology.topicId, std::nullopt); // the failed topic is none to go on with
    EXPECT_TRUE(stream.isFinished());
    EXPECT_TRUE(log.contains("An error occurred: Topic not found"));
    EXPECT_FALSE(log.contains("Oops"));
    EXPECT_TRUE(service.isConnected()); // the backend's error ends the reply, not the connection

    // The next reply is not held up by it.
    ChatReplyStream next = send(QStringLiteral("Again"));
    server.sendChunk("Fine", true);
    EXPECT_EQ(readReply(next), QStringList{"Fine"});
}

TEST_F(ScriptedSocketTest, ASocketLostMidReplyFailsTheReplyAndTheNextSendReconnects)
{
    ChatReplyStream stream = send(QStringLiteral("Hello"));
    ASSERT_TRUE(server.waitForFrames(1));
    // Kept to show the later send opens a new connection rather than reusing this one.
    const quint64 firstGeneration = service.connectionGeneration();
    server.sendChunk("Part of", false);
    EXPECT_EQ(awaitTask(stream.next())->message.content, "Part of");
    // Losing the socket mid-reply fails the pending read as networkError, drops the connection and
    // removes its session task.
    server.abortClient();
    EXPECT_EQ(chatFailure(stream.next()), ChatError::Kind::networkError);
    EXPECT_FALSE(service.isConnected());
    EXPECT_EQ(UserSessionTaskManager::shared().taskCount(), 0);

    ChatReplyStream again = send(QStringLiteral("Hello again"));
    // The next send opens a second client with a higher generation.
    ASSERT_TRUE(server.waitForClients(2));
    EXPECT_GT(service.connectionGeneration(), firstGeneration);
    ASSERT_TRUE(server.waitForFrames(1));
    server.sendChunk("Fine", true);
    EXPECT_EQ(readReply(again), QStringList{"Fine"});
}

TEST_F(ScriptedSocketTest, ANewerReplyTakesOverAndTheOlderOnesRestIsDropped)
{
    ChatReplyStream older = send(QStringLiteral("A"));
    ASSERT_TRUE(server.waitForFrames(1));
    server.sendChunk("A1", false);
    EXPECT_EQ(awaitTask(older.next())->message.content, "A1");

    // Sending B cancels the older stream's read; A's remaining frames, including its final one,
    // are then dropped, so newer sees only B's chunks.
    ChatReplyStream newer = send(QStringLiteral("B"));
    EXPECT_THROW(awaitTask(older.next()), CancellationError);
    server.sendChunk("A1 A2", false);
    server.sendChunk("A1 A2 A3", true);
    server.sendChunk("B1", false);
    server.sendChunk("B1 B2", true);
    EXPECT_EQ(readReply(newer), (QStringList{"B1", "B1 B2"}));

    // A wait cancelled before its reply even began drops that reply too.
    CancellationToken token;
    ChatReplyStream cancelled = send(QStringLiteral("C"));
    // Cancelled before any chunk arrived, so C's reply is dropped; its final chunk C1 is discarded
    // and D's stream gets only D1.
    token.cancel();
    EXPECT_THROW(awaitTask(cancelled.next(token)), CancellationError);
    ChatReplyStream last = send(QStringLiteral("D"));
    server.sendChunk("C1", true);
    server.sendChunk("D1", true);
    EXPECT_EQ(readReply(last), QStringList{"D1"});
}

TEST_F(ScriptedSocketTest, PingsAndIdleChecksRunOnTheMediaClock)
{
    ManualMediaClock clock;
    ManualMediaTimers timers(clock);
    // The send marks activity at the current clock time.
    const double start = clock.now();
    ChatReplyStream stream = send(QStringLiteral("Hello"));
    ASSERT_TRUE(server.waitForFrames(1));
    EXPECT_EQ(service.lastActivityTime(), start);

    LogCapture log;
    // After 15 s a ping frame goes out with a UTC timestamp to the second.
    timers.advance(15.0);
    ASSERT_TRUE(server.waitForFrames(2));
    const QJsonObject ping = server.client().received.at(1);
    EXPECT_EQ(ping.value("type"), "ping");
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(ping.value("timestamp").toString()).hasMatch());
    EXPECT_EQ(log.count("🏓 Ping sent to keep connection alive"), 1);

    // A chunk 210 s in is activity; pings are not.
    timers.advanceTo(start + 210.0);
    server.sendChunk("Hi", true);
    // The chunk arrives over the socket asynchronously, so the test waits for the activity time to
    // move to 210.
    ASSERT_TRUE(waitUntil([&] { return service.lastActivityTime() == start + 210.0; }));
    timers.advanceTo(start + 330.0);
    EXPECT_TRUE(service.isConnected());
    // Checks run every 30 s from the start; after the chunk at 210, the check at 240 sees 30 s and
    // the one at 330 sees 120 s, each reporting 300 minus the elapsed time.
    EXPECT_TRUE(log.contains("⏱️ WebSocket idle check: 30s since last activity, 270s until timeout"));
    EXPECT_TRUE(log.contains("⏱️ WebSocket idle check: 120s since last activity, 180s until timeout"));

    timers.advanceTo(start + 510.0);
    EXPECT_TRUE(log.contains("⏱️ WebSocket idle check: 300s since last activity, 0s until timeout"));
    // The timeout needs more than 300 s; 510 - 210 = 300 s only logs 0 s left.
    EXPECT_TRUE(service.isConnected()); // exactly 300 s is not enough
    timers.advanceTo(start + 540.0);
    EXPECT_TRUE(log.contains("⏱️ WebSocket idle check: 330s since last activity, -30s until timeout"));
    EXPECT_TRUE(log.contains("⏱️ Idle timeout reached (330s), disconnecting WebSocket"));
    // Checks at 30, 60, ..., 540 make 540 / 30 = 18.
    EXPECT_EQ(log.count("⏱️ WebSocket idle check:"), 18);
    EXPECT_FALSE(service.isConnected());
    ASSERT_TRUE(server.waitForClose());
    EXPECT_EQ(server.client().closeCode, int(QWebSocketProtocol::CloseCodeGoingAway));
    // The timeout stops every pending ping and idle timer.
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(ScriptedSocketTest, AnOldSocketsCloseLeavesTheNewConnectionBe)
{
    ChatReplyStream stream = send(QStringLiteral("A"));
    ASSERT_TRUE(server.waitForFrames(1));
    // Disconnecting ends the open reply as notConnected.
    service.disconnect();
    EXPECT_EQ(chatFailure(stream.next()), ChatError::Kind::notConnected);

    // The old socket's close completes after the reconnect.
    ChatReplyStream fresh = send(QStringLiteral("B"));
    ASSERT_TRUE(server.waitForClients(2));
    ASSERT_TRUE(server.waitForClose(0));
    ASSERT_TRUE(server.waitForFrames(1));
    EXPECT_TRUE(service.isConnected());
    server.sendChunk("B1", true);
    EXPECT_EQ(readReply(fresh), QStringList{"B1"});
    EXPECT_EQ(server.clients().size(), 2);
}

TEST_F(ScriptedSocketTest, DestroyingTheServiceClosesItsSocket)
{
    // Held in a unique_ptr so the service can be destroyed while its reply is still open.
    auto owned = std::make_unique<ChatService>(server.baseURL());
    ChatReplyStream stream =
        awaitTask(owned->sendMessage(QStringLiteral("Hello"), std::nullopt, ChatMode::chat, std::nullopt, std::nullopt));
    ASSERT_TRUE(server.waitForFrames(1));
    // Destruction closes the socket with GoingAway and ends the outliving stream as notConnected.
    owned.reset();
    ASSERT_TRUE(server.waitForClose());
    EXPECT_EQ(server.client().closeCode, int(QWebSocketProtocol::CloseCodeGoingAway));
    EXPECT_EQ(chatFailure(stream.next()), ChatError::Kind::notConnected); // the open reply ends
    EXPECT_EQ(UserSessionTaskManager::shared().taskCount(), 0);
}

TEST_F(ScriptedSocketTest, ConnectingNeedsASessionAndAToken)
{
    // Created first so it counts the event the session-less send posts.
    UnauthorizedCounter unauthorized;
    // Without a session the send fails as notConnected and posts UserUnauthorized once.
    UserSessionTaskManager::shared().endSession();
    EXPECT_EQ(chatFailure(service.sendMessage("A", std::nullopt, ChatMode::chat, std::nullopt, std::nullopt)),
              ChatError::Kind::notConnected);
    EXPECT_EQ(unauthorized.count, 1);

    UserSessionTaskManager::shared().startSession(QStringLiteral("u1"));
    // Removes only the access token, leaving the session running.
    awaitTask(secrets.remove(QStringLiteral("murrowvane.auth"), TokenStore::accessTokenKey));
    EXPECT_EQ(chatFailure(service.sendMessage("A", std::nullopt, ChatMode::chat, std::nullopt, std::nullopt)),
              ChatError::Kind::notConnected);
    // With a session but no token the send fails the same way without posting the event again, and
    // no client ever connects.
    EXPECT_EQ(unauthorized.count, 1);
    EXPECT_FALSE(service.isConnected());
    EXPECT_TRUE(server.clients().isEmpty());
}

TEST_F(ScriptedSocketTest, TheSessionsEndClosesTheConnection)
{
    ChatReplyStream stream = send(QStringLiteral("Hello"));
    ASSERT_TRUE(server.waitForFrames(1));
    // Ending the session closes the connection at once and ends the open reply; a new session lets
    // the next send connect again.
    UserSessionTaskManager::shared().endSession();
    EXPECT_FALSE(service.isConnected());
    EXPECT_EQ(chatFailure(stream.next()), ChatError::Kind::notConnected);
    ASSERT_TRUE(server.waitForClose());
    EXPECT_EQ(server.client().closeCode, int(QWebSocketProtocol::CloseCodeGoingAway));

    UserSessionTaskManager::shared().startSession(QStringLiteral("u1"));
    ChatReplyStream next = send(QStringLiteral("Back"));
    ASSERT_TRUE(server.waitForClients(2));
}

// The local backend's chunks are cumulative: each extends the one before, and all carry the first
// chunk's topic id.
TEST_F(BackendChatTest, RepliesStreamFromTheLocalBackend)
{
    ChatService service;
    ChatReplyStream stream = awaitTask(service.sendMessage(QStringLiteral("I had a really bad day and I'm tired"),
                                                           std::nullopt, ChatMode::chat, std::nullopt, std::nullopt));
    const QList<ChatReplyChunk> chunks = readChunks(stream);
    ASSERT_GE(chunks.size(), 2);
    const std::optional<QString> topicId = chunks.first().topicId;
    ASSERT_TRUE(topicId);
    for (qsizetype i = 1; i < chunks.size(); ++i) {
        EXPECT_TRUE(chunks[i].message.content.startsWith(chunks[i - 1].message.content));
        EXPECT_GT(chunks[i].message.content.size(), chunks[i - 1].message.content.size());
        EXPECT_EQ(chunks[i].topicId, topicId);
    }
    EXPECT_EQ(chunks.first().message.emotionHint, "sad");

    // The same topic again, then errors of the backend and a lost socket.
    ChatReplyStream second = awaitTask(service.sendMessage(QStringLiteral("Tell me more"), topicId, ChatMode::chat,
                                                           std::nullopt, std::nullopt));
    EXPECT_FALSE(readReply(second).isEmpty());
    // A send to the existing topic creates no new one, so the total stays 1.
    const TopicsPaginatedResponse topics = awaitTask(service.fetchTopics(1, 20, QStringLiteral("desc")));
    EXPECT_EQ(topics.total, 1);

    LogCapture log;
    // An unknown topic yields a single apology with no topic to continue, but missingTopicId names
    // the one that was asked for.
    ChatReplyStream unknown = awaitTask(service.sendMessage(QStringLiteral("Hi"), QStringLiteral("no-such-topic"),
                                                            ChatMode::chat, std::nullopt, std::nullopt));
    const QList<ChatReplyChunk> apology = readChunks(unknown);
    ASSERT_EQ(apology.size(), 1);
    EXPECT_EQ(apology[0].message.content, "Oops! Something went wrong ...");
    EXPECT_EQ(apology[0].topicId, std::nullopt);
    EXPECT_EQ(apology[0].missingTopicId, "no-such-topic");
    EXPECT_TRUE(log.contains("An error occurred: Topic not found"));

    // An injected internal server error also ends in the apology; missingTopicId stays empty
    // because the topic exists.
    backend.setFault(QStringLiteral("/ws/=500:1"));
    ChatReplyStream failing = awaitTask(service.sendMessage("Hi", topicId, ChatMode::chat, std::nullopt, std::nullopt));
    const QList<ChatReplyChunk> failed = readChunks(failing);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].message.content, "Oops! Something went wrong ...");
    EXPECT_EQ(failed[0].missingTopicId, std::nullopt); // the topic is still there
    EXPECT_TRUE(log.contains("An error occurred: Internal server error"));

    // What the user reads of each failure says what happened.
    const auto failureText = [](auto task) {
        try {
            awaitTask(std::move(task));
        } catch (const ChatError &error) {
            EXPECT_EQ(error.kind(), ChatError::Kind::networkError);
            return error.description();
        }
        return QStringLiteral("<no failure>");
    };
    backend.setFault(QStringLiteral("/ws/=drop:1"));
    ChatReplyStream dropped = awaitTask(service.sendMessage("Hi", topicId, ChatMode::chat, std::nullopt, std::nullopt));
    // One chunk arrives before the dropped connection fails the next read and disconnects the
    // service.
    EXPECT_TRUE(awaitTask(dropped.next()));
    EXPECT_EQ(failureText(dropped.next()),
              "The connection to the chat server was lost (The remote host closed the connection).");
    EXPECT_FALSE(service.isConnected());

    // A refused handshake fails the send; the next one connects.
    backend.setFault(QStringLiteral("/ws/=401:1"));
    EXPECT_EQ(failureText(service.sendMessage("Hi", topicId, ChatMode::chat, std::nullopt, std::nullopt)),
              "The chat server refused the connection (401 Unauthorized).");
    ChatReplyStream recovered = awaitTask(service.sendMessage("Hi", topicId, ChatMode::chat, std::nullopt, std::nullopt));
    EXPECT_FALSE(readReply(recovered).isEmpty());
}

// The backend closes a socket whose access token has run out at its next
// frame: that send's reply fails, and the next send connects anew with a
// refreshed token and is answered.
TEST_F(BackendChatTest, ASocketOutlivingItsTokenIsClosedAndTheNextSendReconnectsWithAFreshOne)
{
    ChatService service;
    ChatReplyStream first = awaitTask(service.sendMessage(QStringLiteral("Hello"), std::nullopt, ChatMode::chat,
                                                          std::nullopt, std::nullopt));
    const QList<ChatReplyChunk> chunks = readChunks(first);
    ASSERT_FALSE(chunks.isEmpty());
    const std::optional<QString> topicId = chunks.first().topicId;
    // Generation and token are kept to prove the later reconnect uses a new connection and a
    // renewed token.
    const quint64 generation = service.connectionGeneration();
    const std::optional<QString> tokenOfTheSocket = awaitTask(TokenStore::accessToken());

    // Advancing the backend's clock by the token lifetime expires the socket's token, so the next
    // frame gets the socket closed.
    backend.advanceClock(user.expiresIn);
    ChatReplyStream late = awaitTask(service.sendMessage(QStringLiteral("Still there?"), topicId, ChatMode::chat,
                                                         std::nullopt, std::nullopt));
    EXPECT_EQ(chatFailure(late.next()), ChatError::Kind::networkError);
    EXPECT_FALSE(service.isConnected());

    ChatReplyStream next = awaitTask(service.sendMessage(QStringLiteral("Still there?"), topicId, ChatMode::chat,
                                                         std::nullopt, std::nullopt));
    EXPECT_FALSE(readReply(next).isEmpty());
    EXPECT_GT(service.connectionGeneration(), generation);
    EXPECT_NE(awaitTask(TokenStore::accessToken()), tokenOfTheSocket);
}

TEST_F(BackendChatTest, AConnectOvertakenByAnotherOrByADisconnectGivesUp)
{
    // Connecting waits for the token renewal, so the second send's connect
    // overtakes the first one's.
    ChatService service;
    // Neither task is awaited yet; B's connect overtakes A's, so A ends in CancellationError and
    // only B's message reaches the backend.
    QCoro::Task<ChatReplyStream> overtaken = service.sendMessage("A", std::nullopt, ChatMode::chat, std::nullopt, std::nullopt);
    QCoro::Task<ChatReplyStream> winner = service.sendMessage("B", std::nullopt, ChatMode::chat, std::nullopt, std::nullopt);
    EXPECT_THROW(awaitTask(std::move(overtaken)), CancellationError);
    ChatReplyStream stream = awaitTask(std::move(winner));
    EXPECT_FALSE(readReply(stream).isEmpty());
    EXPECT_EQ(awaitTask(service.fetchTopics(1, 20, QStringLiteral("desc"))).total, 1); // only B was sent

    // The disconnect after C's send gives up C's pending connect; no connection remains, the
    // generation reads 0 and no session task is left.
    service.disconnect();
    QCoro::Task<ChatReplyStream> dropped = service.sendMessage("C", std::nullopt, ChatMode::chat, std::nullopt, std::nullopt);
    service.disconnect();
    EXPECT_THROW(awaitTask(std::move(dropped)), CancellationError);
    EXPECT_FALSE(service.isConnected());
    EXPECT_EQ(service.connectionGeneration(), 0u);
    EXPECT_EQ(UserSessionTaskManager::shared().taskCount(), 0);
}
