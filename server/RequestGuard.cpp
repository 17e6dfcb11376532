#include "RequestGuard.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

RequestGuard::RequestGuard(QTcpSocket *socket, qint64 maxBodyBytes)
    : QObject(socket)
    , m_socket(socket)
    , m_maxBodyBytes(maxBodyBytes)
{
    // Connected before the HTTP server's own handler, so it runs first.
    connect(socket, &QTcpSocket::readyRead, this, &RequestGuard::onReadyRead);
}

void RequestGuard::onReadyRead()
{
    switch (m_state) {
    case State::Passthrough:
        return;
    case State::Refused:
        discardInput();
        return;
    default:
        // The server reads everything it is offered, so what can be peeked
        // now is exactly what arrived since the last call.
        inspect(m_socket->peek(m_socket->bytesAvailable()));
    }
}

bool RequestGuard::inspect(QByteArray bytes)
{
    while (!bytes.isEmpty()) {
        if (m_state == State::Passthrough)
            return true;
        if (m_state == State::Body) {
            const qint64 taken = std::min<qint64>(m_bodyRemaining, bytes.size());
            m_bodyRemaining -= taken;
            bytes.remove(0, taken);
            if (m_bodyRemaining == 0)
                m_state = State::Head;
            continue;
        }
        m_head.append(bytes);
        bytes.clear();
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > maxHeadBytes) {
                refuse(431, "Request Header Fields Too Large", QStringLiteral("The request head is too large"));
                return false;
            }
            return true;
        }
        if (end > maxHeadBytes) {
            refuse(431, "Request Header Fields Too Large", QStringLiteral("The request head is too large"));
            return false;
        }
        bytes = m_head.mid(end + 4);
        const QList<QByteArray> lines = m_head.left(end).split('\n');
        m_head.clear();

        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "upgrade" && value.toLower() == "websocket") {
                m_state = State::Passthrough;
                return true;
            }
            if (name == "transfer-encoding" && value.toLower() != "identity") {
                refuse(411, "Length Required", QStringLiteral("Send the body with a Content-Length"));
                return false;
            }
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0) {
                    refuse(400, "Bad Request", QStringLiteral("Invalid Content-Length"));
                    return false;
                }
            }
        }
        if (length > m_maxBodyBytes) {
            refuse(413, "Payload Too Large",
                   QStringLiteral("The body is larger than %1 bytes").arg(m_maxBodyBytes));
            return false;
        }
        m_bodyRemaining = length;
        m_state = length > 0 ? State::Body : State::Head;
    }
    return true;
}

void RequestGuard::refuse(int status, const QByteArray &reason, const QString &detail)
{
    m_state = State::Refused;
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("detail"), detail}}).toJson(QJsonDocument::Compact);
    m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                    + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                    + "\r\nConnection: close\r\n\r\n" + body);
    discardInput();
    // Keep draining for a moment so the client reads the answer instead of
    // a reset, then close.
    QTimer::singleShot(500, m_socket, [socket = m_socket] { socket->disconnectFromHost(); });
}

void RequestGuard::discardInput()
{
    // The server keeps whatever is read inside its transaction; end that
    // transaction so discarded bytes are really dropped.
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->skip(m_socket->bytesAvailable());
}
