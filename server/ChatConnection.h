#pragma once

#include "ApiRequest.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWebSocketProtocol>

#include <deque>
#include <memory>
#include <optional>

class QWebSocket;
struct ServerContext;

// One chat WebSocket of a signed-in user. Each message frame is stored (in
// a new topic named after it when none is given), answered by the reply
// engine, and the reply is streamed back as cumulative chunks, one every
// chunk interval, replies in the order their messages came. A frame over
// the size limit closes the socket before it is read; so does silence: a
// client that sends nothing for half the idle time is pinged, and one that
// still sends nothing (not even the pong) by the full idle time is closed.
// A socket whose session was signed out, or whose access token has run out,
// is closed at its next frame.
class ChatConnection : public QObject
{
    Q_OBJECT

public:
    ChatConnection(std::unique_ptr<QWebSocket> socket, AuthContext auth, std::optional<QString> rpmAvatarId,
                   ServerContext &context, QObject *parent = nullptr);
    ~ChatConnection() override;

    static constexpr qsizetype maxMessageLength = 10000;

private:
    struct PendingReply
    {
        QString topicId;
        QString emotionHint;
        QStringList pieces;
        bool dropAfterFirstChunk = false;
    };

    void onTextMessage(const QString &text);
    void handleFrame(const QString &text);
    void handleMessage(const QJsonObject &frame);
    void sendFrame(const QJsonObject &frame);
    void sendError(const QString &error, int code, const std::optional<QString> &roomId);
    void streamNext();
    void onClientActive();
    void onSilence();
    // Sends the close frame and cuts the socket if no answer comes.
    void closeSocket(QWebSocketProtocol::CloseCode code, const QString &reason);

    std::unique_ptr<QWebSocket> m_socket;
    AuthContext m_auth;
    std::optional<QString> m_rpmAvatarId;
    ServerContext &m_context;
    std::deque<PendingReply> m_replies;
    qsizetype m_nextPiece = 0;
    QString m_content;
    QTimer m_timer;
    QTimer m_idleTimer; // fires at each half of the idle time
    bool m_pinged = false;
};
