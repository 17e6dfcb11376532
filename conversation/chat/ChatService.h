#pragma once

#include "ChatError.h"
#include "ChatMessage.h"
#include "ChatMode.h"
#include "ChatReplyStream.h"
#include "ChatServerMessage.h"
#include "MessagesPaginatedResponse.h"
#include "Topic.h"
#include "TopicsPaginatedResponse.h"

#include "platform/CancellationToken.h"
#include "platform/MediaTimer.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The backend chat client. Its WebSocket half opens the chat socket on the
// first send, sends the user's messages and streams each reply back chunk by
// chunk; it pings every 15 s and closes the socket after 300 s without
// activity (both timed on the media clock), and reconnects only on the next
// send. Its REST half lists, searches and deletes topics and pages through
// stored messages. Each owner makes its own instance; instances share
// nothing.
//
// Main thread only: the socket is a QWebSocket of this thread and the
// coroutines resume here. Every connection carries a generation: a socket,
// timer or session cancel of an earlier connection never changes the
// current one's state. Connecting needs a signed-in session in the session
// task registry, which cancels the connection when the session ends.
// Destroying the service closes its socket; pending sends then end with
// CancellationError and open reply streams with notConnected.
class ChatService
{
public:
    using ChatMode = ::ChatMode;
    using ServerMessage = ChatServerMessage;

    static constexpr double pingInterval = 15.0;
    static constexpr double idleTimeout = 300.0;
    static constexpr double idleCheckInterval = 30.0;

    // The backend at API_BASE_URL; throws EnvironmentError when it is not
    // configured.
    ChatService();
    explicit ChatService(QString baseURL);
    ~ChatService();
    ChatService(const ChatService &) = delete;
    ChatService &operator=(const ChatService &) = delete;

    const QString &baseURL() const { return m_baseURL; }

    // Connects first when not connected (session check, token refresh, the
    // stored access token, the device key), sends the message frame and
    // returns the stream of its reply. Throws ChatError (notConnected,
    // invalidURL, networkError when the socket refuses or fails) or
    // CancellationError (the token, a disconnect() meanwhile, the service
    // gone).
    QCoro::Task<ChatReplyStream> sendMessage(QString text, std::optional<QString> topicId, ChatMode mode,
                                             std::optional<QString> modelName, std::optional<QString> avatarId,
                                             CancellationToken token = {});
    // Closes the socket (code 1001) and ends the timers; safe in any state.
    void disconnect();

    bool isConnected() const { return m_isConnected; }
    // Media-clock time of the last connect, completed send or message chunk.
    const std::optional<double> &lastActivityTime() const { return m_lastActivityTime; }
    // Of the current connection; 0 before the first one.
    quint64 connectionGeneration() const;

    // REST. Failures: ChatError invalidURL, invalidResponse (a status
    // outside 200..299) or decodingError; the authorized request's own
    // errors (AuthError, TransportError) pass through unchanged.
    QCoro::Task<TopicsPaginatedResponse> fetchTopics(qint64 page, qint64 limit, QString order,
                                                     CancellationToken token = {});
    QCoro::Task<QList<Topic>> searchTopics(QString query, CancellationToken token = {});
    QCoro::Task<> deleteTopic(QString topicId, CancellationToken token = {});
    // page counts from 1.
    QCoro::Task<MessagesPaginatedResponse> fetchMessages(qint64 page, qint64 pageSize, std::optional<QString> topicId,
                                                         std::optional<QString> excludeTopicId,
                                                         CancellationToken token = {});

    // A stored message as a chat message: timed by its created_at (the
    // current time when that does not read), nothing for blank text.
    static std::optional<ChatMessage> convertToChatMessage(const ServerMessage &message);
    // A page of the paged message route as chat messages, oldest first.
    // The backend sends every page newest first (page 1 holds the newest
    // messages, so paging goes back in time); this is the one place that
    // turns a page round for display. Blank messages are left out.
    static QList<ChatMessage> chronologicalMessages(const MessagesPaginatedResponse &page);

    // The chat socket's address for a base URL: http becomes ws, https wss,
    // then "/ws/?token=…&device_key=…[&avatar_id=…]" with every value
    // percent-encoded. Nothing when it is no valid URL.
    static std::optional<QUrl> socketURL(const QString &baseURL, const QString &accessToken, const QString &deviceKey,
                                         const std::optional<QString> &avatarId);

private:
    struct Connection;

    QCoro::Task<std::shared_ptr<Connection>> connect(std::optional<QString> avatarId);
    std::shared_ptr<Connection> open(const QUrl &url, quint64 generation);
    std::shared_ptr<Connection> current(quint64 generation) const;
    void handleFrame(quint64 generation, const QString &text);
    // The socket of the connection ended (closed by the server, failed, or
    // the session was cancelled).
    void endConnection(quint64 generation, const ChatError &reason);
    void teardown(Connection &connection, const ChatError &reason);
    void sendPing(quint64 generation);
    void checkIdle(quint64 generation);

    QCoro::Task<QByteArray> get(QString pathAndQuery, CancellationToken token);
    QCoro::Task<QByteArray> send(QByteArray method, QString pathAndQuery, CancellationToken token);

    QString m_baseURL;
    // Context of the sockets, timers and session cancels; a pending send
    // checks it to see whether the service still exists.
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<Connection> m_connection;
    bool m_isConnected = false;
    std::optional<double> m_lastActivityTime;
    // Counts connects and disconnects: a connect that a later one or a
    // disconnect overtook gives up.
    quint64 m_generation = 0;
    MediaTimer m_pingTimer;
    MediaTimer m_idleTimer;
};
