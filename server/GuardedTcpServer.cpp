#include "GuardedTcpServer.h"

#include "RequestGuard.h"

#include "platform/Log.h"

#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <limits>

using namespace std::chrono_literals;

GuardedTcpServer::GuardedTcpServer(const RequestGuard::Settings &guard, QObject *parent)
    : QTcpServer(parent)
    , m_guard(guard)
    , m_budget(descriptorBudget())
{
    // Qt stops accepting after an accept error; try again a little later.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        Log::write(QStringLiteral("⚠️ Server: cannot accept a connection (%1); trying again in a second")
                       .arg(errorString()));
        QTimer::singleShot(1s, this, [this] {
            if (!m_full)
                resumeAccepting();
        });
    });
}

QHostAddress GuardedTcpServer::plainAddress(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
}

int GuardedTcpServer::descriptorBudget()
{
    constexpr int reserve = 32;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur > rlim_t(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return std::max(int(limit.rlim_cur) - reserve, 1);
}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    const QHostAddress peer = plainAddress(socket->peerAddress());
    const bool refused = m_openPerPeer.value(peer) >= m_guard.limits.maxConnectionsPerPeer;
    // Counted until the socket is gone, whoever owns it by then (the HTTP
    // server, or the chat connection after a WebSocket handshake).
    ++m_open;
    ++m_openPerPeer[peer];
    connect(new QObject(socket), &QObject::destroyed, this, [this, peer] { release(peer); });
    if (m_open >= m_budget && !m_full) {
        m_full = true;
        // Qt's accept loop goes on after pauseAccepting() until the backlog
        // is empty; no room for pending connections ends it after this one.
        setMaxPendingConnections(0);
        pauseAccepting();
        Log::write(QStringLiteral("⚠️ Server: %1 connections open, the most this process can hold; new ones wait")
                       .arg(m_open));
    }

    // It bounds what the socket holds unread, even where nothing reads it.
    auto *guard = new RequestGuard(socket, m_guard);
    if (refused) {
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        guard->refuseConnection(429, QStringLiteral("Too many connections from this address"));
        return;
    }
    // Replies stream as many small frames: send each at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    addPendingConnection(socket);
}

void GuardedTcpServer::release(const QHostAddress &peer)
{
    const auto open = m_openPerPeer.find(peer);
    if (open != m_openPerPeer.end() && --open.value() <= 0)
        m_openPerPeer.erase(open);
    if (--m_open < m_budget && m_full) {
        m_full = false;
        setMaxPendingConnections(defaultMaxPendingConnections);
        resumeAccepting();
    }
}
