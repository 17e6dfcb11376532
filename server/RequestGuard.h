#pragma once

#include "RequestHead.h"
#include "ServerLimits.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QTcpSocket;

// Owns one HTTP connection from its first byte until its last answer has
// left, or until it is a WebSocket after its 101. Qt's HTTP server reads a
// request's body whole into memory, has no time-outs, closes nothing and
// offers no hook before it parses; so this guard reads every byte first,
// and the server only ever sees what the guard hands it.
//
// The guard reads each request head strictly (RequestHead) and counts its
// body, so it knows where every request ends. A complete request waits in
// the socket, hidden from the server, until its turn: one request per turn,
// and one turn per connection in the event loop's queue, so connections take
// turns. No turn comes while more of the connection's answers wait unsent
// than the limit allows; the client reads first.
//
// The guard answers what it refuses itself (a head or body out of bounds or
// out of time, a WebSocket handshake the server turns down), in its turn,
// after the answers to the requests before it. After a closing answer, a
// refusal or the end of the client's input, it reads and drops what no
// request will take, and closes once everything written has reached the
// client. Time counts only while the guard waits on the client: for the
// rest of a head or body (standing still while the guard holds the input
// back), and for the client to read what it was sent (the idle time, after
// which it is cut).
class RequestGuard : public QObject
{
    Q_OBJECT

public:
    // What the server says of a WebSocket handshake in its turn: nothing to
    // take it, or what to answer instead.
    using HandshakeCheck = std::function<std::optional<RequestHead::Refusal>(const RequestHead &)>;

    struct Settings
    {
        ServerLimits limits;
        HandshakeCheck checkHandshake;
        bool logRefusals = true; // a line for each refusal
    };

    RequestGuard(QTcpSocket *socket, const Settings &settings);

    // Refuses the connection before any request: answered and closed as any
    // refusal (too many connections from one address).
    void refuseConnection(int status, const QString &detail);

    // Whether the connection stays open after the answer to the request the
    // server is taking now; none when the guard did not hand it one (the
    // server must not answer). Without a guard: open.
    static std::optional<bool> takeKeepAlive(QTcpSocket *socket);

private:
    // Where reading requests stands. Done: after a closing request, a
    // refusal or a handshake nothing more is read as a request.
    enum class Parse { Start, Between, Head, Body, Done };
    // How the connection ends. Due: after the items queued. Writing: the
    // last answer is out, waiting for it to reach the client. Lingering: it
    // has, and the guard's own end is sent. HandedOver: a WebSocket's now.
    enum class Ending { None, Due, Writing, Lingering, HandedOver };

    struct Item
    {
        qint64 end; // where the request ends in the connection's input
        qint64 bodyLength;
        bool keepAlive;
        std::optional<RequestHead> handshake; // a WebSocket handshake
    };
    struct Refusal
    {
        int status;
        QString detail;
        QByteArray method;
        QString path; // for the log
    };

    // Input.
    void onReadyRead();
    void inspectArrived();
    void parse(QByteArray bytes);
    void completeHead(qint64 headEnd, QByteArray &rest);
    void queue(Item item);
    void refuse(int status, const QString &detail);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void watchForEndOfInput();
    void onInputEnded();

    // Turns.
    void hold();
    void release();
    void scheduleTurn();
    void takeTurn();
    void afterTake(const Item &taken);
    bool isBackedUp() const;
    // No request is taken any more: the last answer is out, or the socket
    // is a chat socket's.
    bool hasLetGo() const;
    void fitReadBuffer();

    // Ending.
    void answerRefusal();
    void beginWriting();
    // Whether everything written has reached the client (the kernel has it
    // acknowledged); if not, looks again as it leaves.
    bool hasAllLeft();
    void onKernelPoll();
    void checkWritten();
    void dropInput();
    void close();
    void handOver();
    void onBytesWritten(qint64 bytes);

    // Time.
    void noteActivity();
    void startRequestTime(std::chrono::milliseconds limit);
    void stopRequestTime();
    void pauseRequestTime();
    void resumeRequestTime();
    void onRequestTimeout();
    void onIdleTimeout();

    QTcpSocket *m_socket;
    Settings m_settings;

    Parse m_parse = Parse::Start;
    QByteArray m_head;
    bool m_keepAlive = true;  // of the request whose body is read
    qint64 m_bodyRemaining = 0;
    qint64 m_bodyLength = 0;
    qint64 m_inspected = 0;   // bytes of the connection's input seen so far

    std::deque<Item> m_items;        // complete, not yet taken, oldest first
    std::optional<Refusal> m_refusal; // answered once the items before it are taken
    qint64 m_position = 0;           // where reading stands, outside the guard's hold
    bool m_holding = false;          // the input waits in this guard's read transaction
    bool m_turnQueued = false;
    bool m_inTurn = false;
    std::optional<Item> m_taken;     // during a turn: what the server took
    qint64 m_largestWaitingBody = 0; // of the items, and where that item ends
    qint64 m_largestBodyEnd = 0;

    Ending m_ending = Ending::None;
    bool m_inputEnded = false;
    qint64 m_unsentAtHandOver = 0;
    qint64 m_writtenSinceHandOver = 0;
    int m_lastQueuedInKernel = -1;
    QPointer<QSocketNotifier> m_readNotifier;

    QTimer m_requestTimer; // head or body time
    std::chrono::milliseconds m_requestTimeLeft{0}; // while it stands still
    bool m_requestTimePaused = false;
    QTimer m_idleTimer;    // no progress either way
    QTimer m_kernelPoll;   // while what is written waits in the kernel
    QTimer m_lingerTimer;  // for the client's end after the guard's own
};
