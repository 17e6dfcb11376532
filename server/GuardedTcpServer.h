#pragma once

#include "RequestGuard.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>

// The listening socket of the HTTP server: every connection gets a
// RequestGuard before the server sees its bytes, and one address may hold
// only so many connections at once. It also never runs the process out of
// file descriptors: at its budget it stops accepting (new clients wait in
// the kernel's queue) until a connection ends. Qt would otherwise retry the
// failing accept in a busy loop, or give up accepting for good.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit GuardedTcpServer(const RequestGuard::Settings &guard, QObject *parent = nullptr);

    // The address with an IPv4-mapped IPv6 address (how a dual-stack
    // listener sees IPv4 clients) turned into plain IPv4.
    static QHostAddress plainAddress(const QHostAddress &address);

    // Connections the process can hold open at once: its descriptor limit
    // less a reserve for the database, pipes and Qt's own.
    static int descriptorBudget();

protected:
    void incomingConnection(qintptr handle) override;

private:
    static constexpr int defaultMaxPendingConnections = 30; // Qt's own default
    void release(const QHostAddress &peer);

    RequestGuard::Settings m_guard;
    int m_budget;
    int m_open = 0;
    bool m_full = false; // accepting paused at the budget
    QHash<QHostAddress, int> m_openPerPeer;
};
