#pragma once

#include <QTcpServer>

// The listening socket of the HTTP server: every connection gets a
// RequestGuard before the server sees its bytes.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    GuardedTcpServer(qint64 maxBodyBytes, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    qint64 m_maxBodyBytes;
};
