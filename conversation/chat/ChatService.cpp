/*
 * Runs the chat socket and the backend's chat HTTP routes. Each socket connection is a Connection
 * tagged with a generation, and every socket handler and timer callback finds it through current,
 * so callbacks of a replaced or ended connection do nothing. sendMessage reuses the live
 * connection or runs connect (token refresh, access token, device key, URL) and open. It then
 * waits for the handshake, sends the frame and returns a reply stream over the connection's queue.
 * Incoming frames go through ChatFrames::decode into that queue, and endConnection, disconnect and
 * teardown finish the queue with a reason so that waiting readers fail.
 */
#include "ChatService.h"

#include "ChatDate.h"
#include "ChatFrames.h"
#include "ChatMessageQueue.h"
#include "MainThreadWaiters.h"

#include "backend/AuthService.h"
#include "backend/DeviceKeyStore.h"
#include "backend/TokenStore.h"
#include "core/Environment.h"
#include "core/UserSessionTaskManager.h"
#include "platform/EventBus.h"
#include "platform/JsonReader.h"
#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/UrlText.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <QWebSocket>

struct ChatService::Connection
{
    // Set to the m_generation value that connect took; current compares the two to spot stale
    // callbacks.
    quint64 generation = 0;
    QPointer<QWebSocket> socket;
    std::shared_ptr<ChatMessageQueue> queue = std::make_shared<ChatMessageQueue>();
    bool isOpen = false; // the handshake has completed
    std::optional<ChatError> failure; // why it ended
    // Written by the socket's error signal and read later by socketEnded.
    QString lastSocketError;
    MainThreadWaiters openWaiters;
    // Cancelled by the session task registry when the session ends.
    CancellationToken sessionToken;
    QUuid sessionKey;
    QMetaObject::Connection sessionCancel;

    // Why the socket ended, in its own words as far as it said.
    ChatError socketEnded() const
    {
        // A socket that finished its handshake has lost its connection; otherwise the server was
        // either never reached or refused the upgrade.
        if (isOpen)
            return ChatError::connectionLost(lastSocketError);
        // A server that answers the upgrade with another status was reached;
        // the socket tells that status only in its text.
        static const QRegularExpression status(QStringLiteral("status code: (\\d+) \\(([^)]*)\\)"));
        // An error text containing "status code: 403 (Forbidden)" gives refused("403 Forbidden").
        if (const QRegularExpressionMatch refusal = status.match(lastSocketError); refusal.hasMatch())
            return ChatError::refused(refusal.captured(1) + QLatin1Char(' ') + refusal.captured(2));
        return ChatError::unreachable(lastSocketError);
    }
};

ChatService::ChatService()
    : ChatService(Environment::apiBaseURL())
{
}

ChatService::ChatService(QString baseURL)
    : m_baseURL(std::move(baseURL))
    , m_context(std::make_unique<QObject>())
{
}

ChatService::~ChatService()
{
    // Ends any connection, so that readers still waiting fail with notConnected and the socket is
    // closed.
    disconnect();
}

quint64 ChatService::connectionGeneration() const
{
    // 0 means there is no connection; live generations start at 1 because connect increments
    // first.
    return m_connection ? m_connection->generation : 0;
}

std::optional<QUrl> ChatService::socketURL(const QString &baseURL, const QString &accessToken,
                                           const QString &deviceKey, const std::optional<QString> &avatarId)
{
    QString base = baseURL;
    base.replace(QLatin1String("http://"), QLatin1String("ws://"));
    base.replace(QLatin1String("https://"), QLatin1String("wss://"));
    // Every value is encoded whole: "&", "=" and "+" in a token cannot start
    // or change another query item.
    QString text = base + QStringLiteral("/ws/?token=") + UrlText::encodedQueryValue(accessToken)
                   + QStringLiteral("&device_key=") + UrlText::encodedQueryValue(deviceKey);
    // An empty avatar id is left out, just like a missing one.
    if (avatarId && !avatarId->isEmpty())
        text += QStringLiteral("&avatar_id=") + UrlText::encodedQueryValue(*avatarId);
    // Nothing comes back when the text does not parse; connect turns that into invalidURL.
    return UrlText::parse(text);
}

QCoro::Task<ChatReplyStream> ChatService::sendMessage(QString text, std::optional<QString> topicId, ChatMode mode,
                                                      std::optional<QString> modelName,
                                                      std::optional<QString> avatarId, CancellationToken token)
{
    // m_context dies with the service, so after each await this pointer tells the coroutine
    // whether the service still exists.
    const QPointer<QObject> alive = m_context.get();
    // While m_isConnected is set, the current connection is reused even before its handshake;
    // otherwise a new one is connected.
    std::shared_ptr<Connection> connection = m_isConnected ? m_connection : nullptr;
    if (!connection) {
        std::shared_ptr<Connection> opened = co_await connect(std::move(avatarId));
        connection = std::move(opened);
    }
    // Waits for the handshake or a failure. teardown sets failure and wakes openWaiters, so the
    // loop cannot hang on an ended connection.
    while (!connection->isOpen && !connection->failure) {
        co_await connection->openWaiters.wait(token);
        token.throwIfCancelled();
    }
    // The service may have been destroyed during the wait, and m_lastActivityTime below belongs to
    // it.
    if (!alive)
        throw CancellationError();
    token.throwIfCancelled();
    if (connection->failure)
        throw *connection->failure;

    const QString frame = QString::fromUtf8(ChatFrames::encodeMessage(text, topicId, mode, modelName));
    // A socket that is not connected, or a failed write, throws the reason worded by socketEnded.
    if (!connection->socket || connection->socket->state() != QAbstractSocket::ConnectedState
        || connection->socket->sendTextMessage(frame) <= 0)
        throw connection->socketEnded();
    // Sending counts as activity for the idle check.
    m_lastActivityTime = MediaClock::now();
    // The stream takes the queue's reader slot at once, so an earlier reply that is still being
    // read is given up.
    co_return ChatReplyStream(connection->queue);
}

QCoro::Task<std::shared_ptr<ChatService::Connection>> ChatService::connect(std::optional<QString> avatarId)
{
    const QPointer<QObject> alive = m_context.get();
    // Every later connect or disconnect raises m_generation, and overtaken notices that after each
    // await.
    const quint64 generation = ++m_generation;
    const auto overtaken = [&] { return !alive || m_generation != generation; };

    // With no signed-in user, the bus is told and the send fails with notConnected.
    if (!UserSessionTaskManager::shared().currentUserId()) {
        EventBus::shared().post(BusEvents::UserUnauthorized);
        throw ChatError::notConnected();
    }
    // A renewal that fails leaves the stored token to be tried as it is.
    try {
        // A failed renewal is swallowed; the stored token is read next either way.
        co_await AuthService::refreshStoredTokens();
    } catch (const std::exception &) {
    }
    if (overtaken())
        throw CancellationError();
    const std::optional<QString> accessToken = co_await TokenStore::accessToken();
    if (overtaken())
        throw CancellationError();
    if (!accessToken)
        throw ChatError::notConnected();
    const QString deviceKey = co_await DeviceKeyStore::loadOrCreate();
    if (overtaken())
        throw CancellationError();
    const std::optional<QUrl> url = socketURL(m_baseURL, *accessToken, deviceKey, avatarId);
    if (!url)
        throw ChatError::invalidURL();
    // open runs after the last await, so no other connect can slip in between the final overtaken
    // check and the new connection.
    co_return open(*url, generation);
}

std::shared_ptr<ChatService::Connection> ChatService::open(const QUrl &url, quint64 generation)
{
    // A connection being replaced is ended with notConnected: its readers fail and its socket
    // closes. m_connection is overwritten below.
    if (m_connection)
        teardown(*m_connection, ChatError::notConnected());

    auto connection = std::make_shared<Connection>();
    connection->generation = generation;
    // The socket is parented to m_context, so it is destroyed with the service if teardown has not
    // already scheduled it for deletion.
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, m_context.get());
    // Limits incoming messages to 4 * 1024 * 1024 = 4194304 bytes.
    socket->setMaxAllowedIncomingMessageSize(4 * 1024 * 1024);
    connection->socket = socket;
    QObject *context = m_context.get();
    // Marks the connection open and releases the senders waiting in sendMessage.
    QObject::connect(socket, &QWebSocket::connected, context, [this, generation] {
        if (const auto connection = current(generation)) {
            connection->isOpen = true;
            connection->openWaiters.wakeAll();
        }
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, context,
                     [this, generation](const QString &text) { handleFrame(generation, text); });
    // Only records the text; the end itself is reported by the state change.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), context, [this, generation, socket] {
        if (const auto connection = current(generation))
            connection->lastSocketError = socket->errorString();
    });
    QObject::connect(socket, &QWebSocket::stateChanged, context,
                     [this, generation, context](QAbstractSocket::SocketState state) {
                         if (state != QAbstractSocket::UnconnectedState)
                             return;
                         // The socket says why only after this change: the
                         // end is told once that has come.
                         QMetaObject::invokeMethod(
                             context,
                             [this, generation] {
                                 if (const auto connection = current(generation))
                                     endConnection(generation, connection->socketEnded());
                             },
                             Qt::QueuedConnection);
                     });

    m_connection = connection;
    // The flag is set before the handshake, so concurrent sends reuse this connection and wait on
    // openWaiters instead of opening another one.
    m_isConnected = true;
    m_lastActivityTime = MediaClock::now();
    // Both timers capture the generation, so a tick that finds its connection gone stops its own
    // timer.
    m_pingTimer.start(pingInterval, true, context, [this, generation] { sendPing(generation); });
    m_idleTimer.start(idleCheckInterval, true, context, [this, generation] { checkIdle(generation); });
    // The session's end cancels the connection like a lost socket, so a
    // later send connects anew instead of waiting on a dead one.
    connection->sessionKey = UserSessionTaskManager::shared().registerTask(connection->sessionToken);
    connection->sessionCancel = connection->sessionToken.onCancelled(context, [this, generation] {
        endConnection(generation, ChatError::notConnected());
    });
    // Opening comes last, after every handler is connected, so no signal is missed.
    socket->open(url);
    return connection;
}

std::shared_ptr<ChatService::Connection> ChatService::current(quint64 generation) const
{
    // Gives null for an ended or replaced connection.
    return m_connection && m_connection->generation == generation ? m_connection : nullptr;
}

void ChatService::handleFrame(quint64 generation, const QString &text)
{
    const auto connection = current(generation);
    if (!connection)
        return;
    std::optional<QueuedMessage> message = ChatFrames::decode(text.toUtf8(), QDateTime::currentDateTimeUtc());
    // Frames that decode to nothing are dropped silently.
    if (!message)
        return;
    // Error frames are logged and do not count as activity, so a backend that only answers with
    // errors still reaches the idle timeout.
    if (message->backendError)
        Log::write(QStringLiteral("An error occurred: ") + *message->backendError);
    else
        m_lastActivityTime = MediaClock::now();
    connection->queue->put(std::move(*message));
}

void ChatService::endConnection(quint64 generation, const ChatError &reason)
{
    const auto connection = current(generation);
    if (!connection)
        return;
    // A second call for the same generation finds no current connection and does nothing.
    m_isConnected = false;
    m_pingTimer.invalidate();
    m_idleTimer.invalidate();
    teardown(*connection, reason);
    m_connection.reset();
}

void ChatService::teardown(Connection &connection, const ChatError &reason)
{
    // The first reason is kept; the queue likewise ignores any later finish.
    if (!connection.failure)
        connection.failure = reason;
    connection.openWaiters.wakeAll();
    connection.queue->finish(reason);
    // Detaches the session-end handler and unregisters the token, so a later session end does not
    // reach this connection.
    QObject::disconnect(connection.sessionCancel);
    UserSessionTaskManager::shared().unregisterTask(connection.sessionKey);
    if (QWebSocket *socket = connection.socket) {
        connection.socket = nullptr;
        // Removes every handler whose context is m_context, so the state change caused by close
        // does not report the end a second time.
        socket->disconnect(m_context.get());
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        socket->deleteLater();
    }
}

void ChatService::disconnect()
{
    // A connect that is still awaiting sees the new generation and throws CancellationError.
    ++m_generation; // a connect on its way gives up
    m_pingTimer.invalidate();
    m_idleTimer.invalidate();
    m_lastActivityTime.reset();
    if (m_connection) {
        teardown(*m_connection, ChatError::notConnected());
        m_connection.reset();
    }
    m_isConnected = false;
}

void ChatService::sendPing(quint64 generation)
{
    const auto connection = current(generation);
    // A stale or ended connection stops the ping timer.
    if (!connection || !m_isConnected || !connection->socket) {
        m_pingTimer.invalidate();
        return;
    }
    QWebSocket *socket = connection->socket;
    const QString frame = QString::fromUtf8(ChatFrames::encodePing(QDateTime::currentDateTimeUtc()));
    // A failed ping stops the ping timer but does not end the connection; the socket's state
    // change or the idle check does that.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->sendTextMessage(frame) <= 0) {
        const QString reason = socket->state() == QAbstractSocket::ConnectedState
                                   ? socket->errorString()
                                   : QStringLiteral("The socket is not connected.");
        Log::write(QStringLiteral("❌ Failed to send ping: ") + reason);
        m_pingTimer.invalidate();
        return;
    }
    Log::write(QStringLiteral("🏓 Ping sent to keep connection alive"));
}

void ChatService::checkIdle(quint64 generation)
{
    if (!current(generation) || !m_isConnected) {
        m_idleTimer.invalidate();
        return;
    }
    // Before any activity is recorded, the check only logs.
    if (!m_lastActivityTime) {
        Log::write(QStringLiteral("⏱️ WebSocket idle check: no activity recorded yet"));
        return;
    }
    // The idle time is in seconds, as the log lines show.
    const double idle = MediaClock::now() - *m_lastActivityTime;
    Log::write(QStringLiteral("⏱️ WebSocket idle check: %1s since last activity, %2s until timeout")
                   .arg(qint64(idle))
                   .arg(qint64(idleTimeout - idle)));
    if (idle > idleTimeout) {
        Log::write(QStringLiteral("⏱️ Idle timeout reached (%1s), disconnecting WebSocket").arg(qint64(idle)));
        // Ends the connection, so the next send connects anew.
        disconnect();
    }
}

std::optional<ChatMessage> ChatService::convertToChatMessage(const ServerMessage &message)
{
    // The sender is compared in lower case: "User" and "USER" both count as the user, and anything
    // else counts as the model.
    const ChatMessage::ChatRole role = message.sender.toLower() == QLatin1String("user") ? ChatMessage::ChatRole::user
                                                                                        : ChatMessage::ChatRole::model;
    ChatMessage converted;
    converted.role = role;
    converted.content = message.message;
    const std::optional<QDateTime> date = ChatDate::readStored(message.created_at);
    // An unreadable date does not drop the message; it is timed with the current time instead.
    if (!date) {
        Log::write(QStringLiteral("❌ Failed to parse date: ") + message.created_at);
        converted.timestamp = QDateTime::currentDateTimeUtc();
        return converted;
    }
    // Content that is empty or only whitespace is skipped.
    if (message.message.trimmed().isEmpty()) {
        Log::write(QStringLiteral("⚠️ Skipping empty message from sender: ") + message.sender);
        return std::nullopt;
    }
    converted.timestamp = *date;
    Log::write(QStringLiteral("✅ Converted message: id=%1, sender=%2, role=%3, content=%4...")
                   .arg(converted.id.toString(QUuid::WithoutBraces), message.sender, ChatMessage::rawValue(role),
                        message.message.left(50)));
    return converted;
}

QList<ChatMessage> ChatService::chronologicalMessages(const MessagesPaginatedResponse &page)
{
    QList<ChatMessage> messages;
    messages.reserve(page.messages.size());
    // The page is walked backwards, so a page listed newest first comes out oldest first. Messages
    // that convert to nothing are left out.
    for (auto stored = page.messages.crbegin(); stored != page.messages.crend(); ++stored) {
        if (std::optional<ChatMessage> message = convertToChatMessage(*stored))
            messages.append(std::move(*message));
    }
    return messages;
}

QCoro::Task<TopicsPaginatedResponse> ChatService::fetchTopics(qint64 page, qint64 limit, QString order,
                                                              CancellationToken token)
{
    // page is 1-based: page 3 with limit 20 gives offset 40.
    const QByteArray body = co_await get(QStringLiteral("/topics?limit=%1&offset=%2&order=%3")
                                             .arg(limit)
                                             .arg((page - 1) * limit)
                                             .arg(UrlText::encodedQueryValue(order)),
                                         token);
    co_return decodedOrThrow(body, &TopicsPaginatedResponse::decode, &ChatError::decodingError);
}

QCoro::Task<QList<Topic>> ChatService::searchTopics(QString query, CancellationToken token)
{
    const QByteArray body = co_await get(QStringLiteral("/topics/search?q=") + UrlText::encodedQueryValue(query), token);
    co_return decodedOrThrow(body, &Topic::decodeList, &ChatError::decodingError);
}

QCoro::Task<> ChatService::deleteTopic(QString topicId, CancellationToken token)
{
    // The id is one path segment whatever it holds ("/" and "?" included).
    co_await send("DELETE", QStringLiteral("/topics/") + QString::fromLatin1(QUrl::toPercentEncoding(topicId)), token);
}

QCoro::Task<MessagesPaginatedResponse> ChatService::fetchMessages(qint64 page, qint64 pageSize,
                                                                  std::optional<QString> topicId,
                                                                  std::optional<QString> excludeTopicId,
                                                                  CancellationToken token)
{
    // The optional ids are appended only when present, each encoded as a whole query value.
    QString path = QStringLiteral("/messages/user/paginated?currentPage=%1&pageSize=%2").arg(page).arg(pageSize);
    if (topicId)
        path += QStringLiteral("&topicId=") + UrlText::encodedQueryValue(*topicId);
    if (excludeTopicId)
        path += QStringLiteral("&excludeTopicId=") + UrlText::encodedQueryValue(*excludeTopicId);
    const QByteArray body = co_await get(path, token);
    co_return decodedOrThrow(body, &MessagesPaginatedResponse::decode, &ChatError::decodingError);
}

QCoro::Task<QByteArray> ChatService::get(QString pathAndQuery, CancellationToken token)
{
    return send("GET", std::move(pathAndQuery), std::move(token));
}

QCoro::Task<QByteArray> ChatService::send(QByteArray method, QString pathAndQuery, CancellationToken token)
{
    // The path is simply appended to the base, so it must begin with "/".
    const std::optional<QUrl> url = UrlText::parse(m_baseURL + pathAndQuery);
    if (!url)
        throw ChatError::invalidURL();
    HttpRequest request;
    request.method = std::move(method);
    request.url = *url;
    const HttpResponse response = co_await AuthService::authorizedData(std::move(request), std::move(token));
    // Any failed response throws invalidResponse with its status code.
    if (!response.isSuccess())
        throw ChatError::invalidResponse(response.statusCode);
    co_return response.body;
}
