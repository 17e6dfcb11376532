#pragma once

#include "ServerLimits.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <deque>
#include <optional>

class QTcpSocket;

// Reads the bytes of one connection before the HTTP server does and stops
// what the server's own parser would take in whole or wait on for ever.
//
// Qt's HTTP server reads a request's body completely into memory and has no
// time-outs, and it offers no hook before it parses. So this guard is
// connected to the socket's readyRead ahead of the server and peeks at what
// arrived: it finds where each request head ends, checks the head
// (RequestHead) and its declared body size, and refuses what it must itself
// (discarding the rest) before the server has seen more than the head. It
// counts the body's bytes past, so it knows where the next request starts.
// It also times each phase: the first head of a new connection and the rest
// of any head, the body, and the idle time between requests. It notes for
// each request it passes on where it ends and whether the connection stays
// open after the answer; after one that closes it, what follows is dropped
// unread once the server has taken every request up to it.
//
// While more of the connection's answers wait unsent than the limit allows,
// it holds the following requests back from the server until the client
// reads; time held back is not the client's, so the head and body times
// stand still meanwhile, and only a client that stops reading is cut. A
// refusal waits behind the answers to the requests passed on before it, and
// so does the end of a connection whose client has ended its input (a
// half-close): Qt would take that end for a closed connection and drop the
// answers still to be written, so the guard keeps it from Qt. A WebSocket
// handshake waits in line like any other request; once the server has taken
// it the guard steps aside, and the chat connection keeps its own limits.
class RequestGuard : public QObject
{
    Q_OBJECT

public:
    RequestGuard(QTcpSocket *socket, const ServerLimits &limits);

    // Answers `status` with a JSON {"detail"} (none to a HEAD request) and
    // Connection: close, keeps draining the input for a moment (so the
    // client reads the answer rather than a reset), then closes the socket
    // once what it holds to write has left; a client that stops reading it
    // is cut.
    static void answerAndClose(QTcpSocket *socket, int status, const QString &detail, QByteArrayView method = {});

    // Whether the connection stays open after the answer to the oldest
    // request passed on and not yet asked about; none when there is no such
    // request (the server read one that came after a request that closes
    // the connection, and must not answer it). Without a guard: open.
    static std::optional<bool> takeKeepAlive(QTcpSocket *socket);

private:
    // New: connected, no byte of a request yet. Closing: the last request
    // passed on ends the connection once it is answered. Upgrading: a
    // WebSocket handshake was passed on; what follows it is the socket's.
    enum class State { New, Idle, Head, Body, Upgrading, Passthrough, Closing, Refused };

    void onReadyRead();
    void onBytesWritten();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void watchForEndOfInput();
    void onInputEnded();
    void inspect(QByteArray bytes);
    void holdBackWhileAnswersWait();
    void releaseHeldInput();
    void enter(State state);
    void restartTimer();
    bool isReadingRequest() const;
    void onTimeout();
    void refuse(int status, const QString &detail);
    void onEveryRequestTaken();
    void discardInput();
    void endRequest(qint64 end);

    struct Passed
    {
        qint64 end; // where the request ends in the connection's input
        bool keepAlive;
        bool upgrade = false; // a WebSocket handshake
    };
    struct Refusal
    {
        int status;
        QString detail;
        QByteArray method;
    };

    QTcpSocket *m_socket;
    ServerLimits m_limits;
    QTimer m_timer;
    State m_state = State::Idle;
    QByteArray m_head;
    QByteArray m_method; // of the request whose body is being read
    qint64 m_bodyRemaining = 0;
    bool m_keepAlive = true; // of the request being read
    std::deque<Passed> m_passed; // not yet taken by the server, oldest first
    qint64 m_inspected = 0; // bytes of the connection's input this guard has seen
    qint64 m_served = 0; // where the last request the server took ends
    bool m_holding = false; // the input past m_served waits in this guard's read transaction
    std::chrono::milliseconds m_phaseLeft{0}; // of the head or body time, while holding
    std::optional<Refusal> m_refusal; // due once the server has taken every request passed on
    bool m_inputEnded = false; // the client will send nothing more
    QPointer<QSocketNotifier> m_readNotifier; // the socket's, watched for the end of input
};
