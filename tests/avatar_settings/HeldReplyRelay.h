#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A loopback relay in front of the local backend that holds back the answer
// to one request until the test releases it: the backend has done the work,
// the client is still waiting for it. Point the clients at baseURL().
class HeldReplyRelay : public QObject
{
public:
    explicit HeldReplyRelay(quint16 backendPort, QObject *parent = nullptr);
    ~HeldReplyRelay() override;

    QString baseURL() const;
    // Holds the answer to the next request whose request line starts with
    // this text ("PATCH /avatars/avatar-a "); later ones pass.
    void hold(const QByteArray &requestLine);
    // The backend has answered the held request.
    bool hasHeldAnswer() const;
    // Hands the held answer on.
    void release();

private:
    struct Link
    {
        QTcpSocket *client = nullptr;
        QTcpSocket *backend = nullptr;
        QByteArray unmatched; // the end of what the client sent
        bool holding = false;
        QByteArray held;
        bool backendClosed = false;
    };

    void accept();
    void fromClient(Link *link);
    void fromBackend(Link *link);

    QTcpServer m_server;
    quint16 m_backendPort;
    QByteArray m_requestLine;
    QList<Link *> m_links;
};
