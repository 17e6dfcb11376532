/*
 * Runs one chat WebSocket. Each text frame is checked against the session and its token, then
 * parsed. A message frame is stored through ChatStore, answered by ReplyEngine using the avatar's
 * companion data, and queued as a PendingReply. streamNext, driven by the single-shot m_timer,
 * sends each queued reply as cumulative chunks and finishes one reply before starting the next. A
 * second timer watches for silence, pings once and then closes the socket; the object deletes
 * itself when the socket disconnects.
 */
#include "ChatConnection.h"

#include "AvatarStore.h"
#include "ChatStore.h"
#include "CompanionStore.h"
#include "Database.h"
#include "FaultSwitches.h"
#include "JsonBody.h"
#include "JsonRecords.h"
#include "PersonaStore.h"
#include "ReplyEngine.h"
#include "Router.h"
#include "ServerContext.h"
#include "ServerOptions.h"
#include "TokenService.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QWebSocket>

using namespace std::chrono_literals;

namespace {
// Fault switches for the chat socket are looked up under this path with method GET, as for the
// handshake.
const QString socketPath = QStringLiteral("/ws/");
}

ChatConnection::ChatConnection(std::unique_ptr<QWebSocket> socket, AuthContext auth,
                               std::optional<QString> rpmAvatarId, ServerContext &context, QObject *parent)
    : QObject(parent)
    , m_socket(std::move(socket))
    , m_auth(std::move(auth))
    , m_rpmAvatarId(std::move(rpmAvatarId))
    , m_context(context)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ChatConnection::streamNext);
    // Checked as each frame's header arrives, before its payload is read.
    const qint64 maxBytes = m_context.options.limits.maxChatFrameBytes;
    // The same limit applies to a single frame and to a whole fragmented message, so many small
    // frames cannot build a message past it.
    m_socket->setMaxAllowedIncomingFrameSize(quint64(maxBytes));
    m_socket->setMaxAllowedIncomingMessageSize(quint64(maxBytes));
    m_idleTimer.setSingleShot(true);
    // The timer runs at half the idle timeout. The first expiry pings and a second one without
    // traffic closes the socket. For a 60 s timeout, the ping goes at 30 s and the close at 60 s.
    m_idleTimer.setInterval(m_context.options.limits.chatIdleTimeout / 2);
    connect(&m_idleTimer, &QTimer::timeout, this, &ChatConnection::onSilence);
    // Text, binary messages and pongs all count as activity and restart the idle count.
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &ChatConnection::onClientActive);
    connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this, &ChatConnection::onClientActive);
    connect(m_socket.get(), &QWebSocket::pong, this, &ChatConnection::onClientActive);
    m_idleTimer.start();
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &ChatConnection::onTextMessage);
    // The connection deletes itself once the socket is gone, whatever closed it.
    connect(m_socket.get(), &QWebSocket::disconnected, this, &QObject::deleteLater);
    if (m_context.options.logRequests)
        Log::write(QStringLiteral("🔌 Server: chat socket opened"));
}

ChatConnection::~ChatConnection()
{
    // Cuts the socket's signals first, so none reach this object while m_socket is destroyed after
    // the destructor body.
    m_socket->disconnect(this);
    if (m_context.options.logRequests)
        Log::write(QStringLiteral("🔌 Server: chat socket closed"));
}

void ChatConnection::onClientActive()
{
    // Clearing m_pinged means the next silence starts again with a ping rather than a close.
    m_pinged = false;
    m_idleTimer.start();
}

void ChatConnection::onSilence()
{
    if (!m_pinged) {
        m_pinged = true;
        m_socket->ping();
        m_idleTimer.start();
        return;
    }
    if (m_context.options.logRequests)
        Log::write(QStringLiteral("🔌 Server: chat socket idle, closing"));
    closeSocket(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("Idle for too long"));
}

void ChatConnection::closeSocket(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    m_socket->close(code, reason);
    // A peer that is gone, or one that will not, never answers the close.
    QTimer::singleShot(1s, m_socket.get(), &QWebSocket::abort);
}

void ChatConnection::sendFrame(const QJsonObject &frame)
{
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void ChatConnection::sendError(const QString &error, int code, const std::optional<QString> &roomId)
{
    sendFrame(JsonRecords::errorFrame(error, code, roomId));
}

void ChatConnection::onTextMessage(const QString &text)
{
    try {
        // Store exceptions are turned into an error frame, 503 for a busy database and 500
        // otherwise, and the socket stays open.
        handleFrame(text);
    } catch (const DatabaseBusyError &error) {
        Log::write(QStringLiteral("⚠️ Server: chat frame: %1").arg(error.description()));
        sendError(DatabaseBusyError::clientText(), 503, std::nullopt);
    } catch (const std::exception &error) {
        Log::write(QStringLiteral("❌ Server: chat frame failed: %1").arg(QString::fromUtf8(error.what())));
        sendError(QStringLiteral("Internal server error"), 500, std::nullopt);
    }
}

void ChatConnection::handleFrame(const QString &text)
{
    // A session signed out elsewhere ends its sockets too.
    if (!m_context.tokens.isSessionLive(m_auth.sessionId)) {
        // The client gets the 401 error frame before the close.
        sendError(QStringLiteral("Not authenticated"), 401, std::nullopt);
        closeSocket(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Not authenticated"));
        return;
    }
    // So does the end of the token it was opened with: the client opens a
    // new one with a fresh token.
    if (m_context.tokens.now() >= m_auth.tokenExpiresAt) {
        if (m_context.options.logRequests)
            Log::write(QStringLiteral("🔌 Server: chat socket's access token expired, closing"));
        // Unlike the signed-out case, no error frame is sent; only the close reason is given.
        closeSocket(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Session expired"));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Bad JSON or a top-level array gets a 400 frame, and the socket stays open.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        sendError(QStringLiteral("Malformed JSON frame"), 400, std::nullopt);
        return;
    }
    const QJsonObject frame = document.object();
    const QString type = frame.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("ping")) {
        sendFrame({{QStringLiteral("type"), QStringLiteral("pong")},
                   {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    } else if (type == QLatin1String("message")) {
        handleMessage(frame);
    } else {
        sendError(QStringLiteral("Unknown frame type"), 400, std::nullopt);
    }
}

void ChatConnection::handleMessage(const QJsonObject &frame)
{
    std::optional<QString> topicId;
    // A missing or null topic_id starts a new topic. Any other value must be a string that passes
    // the router's id check.
    if (frame.contains(QStringLiteral("topic_id")) && !frame.value(QStringLiteral("topic_id")).isNull()) {
        const QJsonValue value = frame.value(QStringLiteral("topic_id"));
        if (!value.isString() || !Router::isValidId(value.toString())) {
            sendError(QStringLiteral("Invalid topic_id"), 400, std::nullopt);
            return;
        }
        topicId = value.toString();
    }
    const QJsonValue contentValue = frame.value(QStringLiteral("content"));
    // The content must contain something besides whitespace, but it is stored untrimmed. After
    // this come the length check (413 above maxMessageLength) and the control-character check.
    if (!contentValue.isString() || contentValue.toString().trimmed().isEmpty()) {
        sendError(QStringLiteral("The message is empty"), 400, topicId);
        return;
    }
    const QString content = contentValue.toString();
    if (content.size() > maxMessageLength) {
        sendError(QStringLiteral("The message is too long"), 413, topicId);
        return;
    }
    if (!JsonBody::isCleanText(content, JsonBody::Text::MultiLine)) {
        sendError(QStringLiteral("The message contains control characters"), 400, topicId);
        return;
    }
    const QJsonValue mode = frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("mode"));
    static const QStringList modes{QStringLiteral("chat"), QStringLiteral("voice"), QStringLiteral("summary")};
    // data.mode is optional. A non-string value reads as an empty string and is refused.
    if (!mode.isUndefined() && !modes.contains(mode.toString())) {
        sendError(QStringLiteral("Unknown mode"), 400, topicId);
        return;
    }
    // findTopic is scoped to this user, so another user's topic is reported as not found.
    if (topicId && !m_context.chat.findTopic(m_auth.userId, *topicId)) {
        sendError(QStringLiteral("Topic not found"), 404, topicId);
        return;
    }
    // Only ServerError and Drop faults are looked up here. ServerError answers at once. With Drop,
    // the message is stored and answered, and the socket is cut after the first chunk.
    const auto fault = m_context.faults.take("GET", socketPath, {FaultMode::ServerError, FaultMode::Drop});
    if (fault == FaultMode::ServerError) {
        sendError(QStringLiteral("Internal server error"), 500, topicId);
        return;
    }

    const QString &userId = m_auth.userId;
    // Without a topic, the message opens one. The user message is stored first so the model reply
    // can refer back to it through userMessageId.
    if (!topicId)
        topicId = m_context.chat.createTopic(userId, content, m_rpmAvatarId).id;
    const qint64 userMessageId = m_context.chat.addMessage(*topicId, QStringLiteral("user"), content, std::nullopt);

    // What the avatar brings to the answer, as far as its switches allow.
    ReplyContext replyContext;
    // With no avatar id, or one this user does not have, replyContext keeps its defaults and no
    // companion data is written.
    const auto avatar = m_rpmAvatarId ? m_context.avatars.find(userId, *m_rpmAvatarId) : std::nullopt;
    AvatarSettingsRecord settings;
    if (avatar) {
        settings = m_context.companion.settings(avatar->id);
        if (settings.usePersonaProfile) {
            if (const auto profile = m_context.personas.profile(avatar->id))
                replyContext.persona = profile->persona;
        }
        replyContext.useTopicBlocking = settings.useTopicBlocking;
        if (settings.useMemory)
            replyContext.userName = m_context.companion.memories(avatar->id).value(QStringLiteral("name"));
        // A stored empty name counts as no name.
        if (replyContext.userName && replyContext.userName->isEmpty())
            replyContext.userName.reset();
        if (settings.useDynamicTone)
            replyContext.warmth = m_context.companion.warmth(avatar->id);
        if (settings.useRelationships) {
            const auto relationship = m_context.companion.relationship(avatar->id);
            replyContext.inConflict = relationship && relationship->inConflict;
        }
    }
    const Reply reply = ReplyEngine::reply(content, replyContext);
    // Effects are written back only under the same switches that fed the reply. Warmth drops by
    // 0.15 for a hostile message and rises by 0.03 otherwise.
    if (avatar) {
        if (settings.useMemory && reply.learnedName)
            m_context.companion.remember(avatar->id, QStringLiteral("name"), *reply.learnedName);
        if (settings.useRelationships)
            m_context.companion.recordInteraction(avatar->id, reply.hostile, reply.apology);
        if (settings.useDynamicTone)
            m_context.companion.shiftWarmth(avatar->id, reply.hostile ? -0.15 : 0.03);
    }
    m_context.chat.addMessage(*topicId, QStringLiteral("model"), reply.text, userMessageId);

    // Streaming is started only when this reply is alone in the queue, because a running stream
    // schedules the next reply itself.
    m_replies.push_back({*topicId, reply.emotionHint, ReplyEngine::chunks(reply.text), fault == FaultMode::Drop});
    if (m_replies.size() == 1)
        m_timer.start(0);
}

void ChatConnection::streamNext()
{
    if (m_replies.empty())
        return;
    PendingReply &reply = m_replies.front();
    // m_content accumulates, so each chunk carries the whole text so far. With pieces "Hi" and "
    // there", the frames hold "Hi" and then "Hi there", and the second is marked complete.
    m_content += reply.pieces.at(m_nextPiece++);
    const bool complete = m_nextPiece >= reply.pieces.size();
    sendFrame(JsonRecords::replyChunk(m_content, reply.topicId, reply.emotionHint, complete));
    if (reply.dropAfterFirstChunk) {
        // The drop fault discards every queued reply, not only this one.
        m_replies.clear();
        // Let the chunk leave, then cut the connection without a close frame.
        m_socket->flush();
        QTimer::singleShot(20, m_socket.get(), &QWebSocket::abort);
        return;
    }
    // A completed reply resets the state, so the next reply starts at piece zero with empty
    // content.
    if (complete) {
        m_replies.pop_front();
        m_nextPiece = 0;
        m_content.clear();
    }
    // The next chunk, or the next reply's first chunk, follows after chunkIntervalMs.
    if (!m_replies.empty())
        m_timer.start(m_context.options.chunkIntervalMs);
}
