#pragma once

#include <QByteArray>
#include <QObject>

class QTcpSocket;

// Watches the bytes of one connection before the HTTP server reads them and
// refuses a request whose body is too large (413), whose body length is not
// given up front (411) or whose head is too large (431), without buffering
// the body. Once a connection upgrades to a WebSocket it steps aside.
class RequestGuard : public QObject
{
    Q_OBJECT

public:
    RequestGuard(QTcpSocket *socket, qint64 maxBodyBytes);

    static constexpr qsizetype maxHeadBytes = 32 * 1024;

private:
    void onReadyRead();
    // Feeds newly arrived bytes; false once the request has been refused.
    bool inspect(QByteArray bytes);
    void refuse(int status, const QByteArray &reason, const QString &detail);
    void discardInput();

    enum class State { Head, Body, Passthrough, Refused };
    QTcpSocket *m_socket;
    qint64 m_maxBodyBytes;
    State m_state = State::Head;
    QByteArray m_head;
    qint64 m_bodyRemaining = 0;
};
