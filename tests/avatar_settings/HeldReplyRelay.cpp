/*
 * Sits between test clients and a local backend as a TCP relay. Each accepted client gets a Link
 * that pairs its socket with a backend socket. Client bytes go to the backend once that socket
 * connects, and they are scanned for the request line given to hold(). The first connection that
 * sends it switches to holding, so backend bytes collect in held instead of reaching the client
 * until release() writes them out. Matching clears the pattern, so each hold() catches one
 * request.
 */
#include "HeldReplyRelay.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>

HeldReplyRelay::HeldReplyRelay(quint16 backendPort, QObject *parent)
    : QObject(parent)
    , m_backendPort(backendPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HeldReplyRelay::accept);
    // Port 0 lets the system pick a free port, which baseURL() reads back through serverPort().
    m_server.listen(QHostAddress::LocalHost, 0);
}

HeldReplyRelay::~HeldReplyRelay()
{
    // The sockets go with the server; nothing of theirs may reach a link then.
    for (Link *link : std::as_const(m_links)) {
        link->client->disconnect();
        link->backend->disconnect();
    }
    qDeleteAll(m_links);
}

QString HeldReplyRelay::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void HeldReplyRelay::hold(const QByteArray &requestLine)
{
    m_requestLine = requestLine;
}

bool HeldReplyRelay::hasHeldAnswer() const
{
    // True only once backend bytes have piled up on a holding link; before the answer arrives, or
    // after release() empties it, this reads false.
    return std::any_of(m_links.cbegin(), m_links.cend(), [](const Link *link) { return !link->held.isEmpty(); });
}

void HeldReplyRelay::release()
{
    for (Link *link : std::as_const(m_links)) {
        if (!link->holding)
            continue;
        link->holding = false;
        link->client->write(link->held);
        link->held.clear();
        // The backend closed while the answer was held, and the disconnected handler skipped the
        // close, so the client is closed here after it has the bytes.
        if (link->backendClosed)
            link->client->disconnectFromHost();
    }
}

void HeldReplyRelay::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto *link = new Link;
        link->client = client;
        // Parented to the client, so the backend socket is destroyed along with it.
        link->backend = new QTcpSocket(client);
        m_links.append(link);
        connect(client, &QTcpSocket::readyRead, this, [this, link] { fromClient(link); });
        connect(link->backend, &QTcpSocket::readyRead, this, [this, link] { fromBackend(link); });
        connect(client, &QTcpSocket::disconnected, link->backend, &QTcpSocket::disconnectFromHost);
        // A held link keeps the client open so it goes on waiting; backendClosed lets release()
        // close it later.
        connect(link->backend, &QTcpSocket::disconnected, client, [link] {
            link->backendClosed = true;
            if (!link->holding)
                link->client->disconnectFromHost();
        });
        // What the client sends before then waits in its socket.
        connect(link->backend, &QTcpSocket::connected, this, [this, link] { fromClient(link); });
        link->backend->connectToHost(QHostAddress::LocalHost, m_backendPort);
    }
}

void HeldReplyRelay::fromClient(Link *link)
{
    // Until the backend connects, the bytes stay unread in the client socket, and the connected
    // handler calls this again.
    if (link->backend->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray data = link->client->readAll();
    link->backend->write(data);
    if (m_requestLine.isEmpty())
        return;
    // The end stays for a request line split across reads.
    link->unmatched += data;
    if (link->unmatched.contains(m_requestLine)) {
        link->holding = true;
        // Clearing the pattern lets later matching requests pass and stops every other link from
        // scanning.
        m_requestLine.clear();
        link->unmatched.clear();
    } else {
        // Keeps as many trailing bytes as the pattern is long; for "GET /avatars/overview " that
        // is the last 22 bytes, enough to complete a match split across two reads.
        link->unmatched = link->unmatched.right(m_requestLine.size());
    }
}

void HeldReplyRelay::fromBackend(Link *link)
{
    const QByteArray data = link->backend->readAll();
    if (link->holding)
        link->held += data;
    else
        link->client->write(data);
}
