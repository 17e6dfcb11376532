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
// client.
//
// Its time is a clock for each thing it waits for (the server's README has
// the table): the client to take what it was sent (started again only by
// the client taking bytes, never by bytes it sends; then a reset), the rest
// of a head or a body (standing still while the guard holds the client's
// requests back; then 408), a next request when nothing is owed (then a
// quiet close), and the client's end after the guard's own. The earliest
// wins; one timer wakes the guard for it.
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
    // server is taking now; none when its guard did not hand it one, or the
    // socket has no guard (the server must not answer).
    static std::optional<bool> takeKeepAlive(QTcpSocket *socket);

private:
    // Where reading requests stands. Done: after a closing request, a
    // refusal or a handshake nothing more is read as a request.
    enum class Parse { Start, Between, Head, Body, Done };
    // How the connection ends. Due: after the items queued. Writing: the
    // last answer is out, waiting for it to reach the client. Lingering: it
    // has, and the guard's own end is sent. HandedOver: a WebSocket's now
    // (its 101 written, or on its way).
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
    // Takes what came behind a handshake ending at `end` out of the socket:
    // Qt's WebSocket reads what it finds there as frames before it knows it
    // is a server's (and masks what it answers).
    void withholdBehind(qint64 end);
    bool isBackedUp() const;
    // No request is taken any more: the last answer is out, or the socket
    // is a chat socket's.
    bool hasLetGo() const;
    void fitReadBuffer();

    // Ending.
    void answerRefusal();
    void beginWriting();
    // Whether everything written has reached the client (the kernel has it
    // acknowledged); if not, the guard looks again as it leaves.
    bool hasAllLeft();
    void onAllLeft();
    void checkWritten();
    void dropInput();
    void close();
    // Closes with a reset: what the client did not take is dropped, not left
    // to the kernel to push at a client that takes nothing.
    void cut();
    void handOver();
    void finishHandOver();
    // The chat socket reads the connection from here on.
    void letChatRead();
    void onBytesWritten(qint64 bytes);

    // Time.
    qint64 now() const;
    // The client took bytes of what it was sent.
    void noteTake();
    // The size of the kernel's queue of bytes sent and not yet acknowledged;
    // a queue smaller than at the last look is a take.
    int lookAtKernel();
    bool isWaitingForRequest() const;
    void startRequestTime(std::chrono::milliseconds limit);
    void stopRequestTime();
    // Brings every clock in step with the state, and the timer with the
    // earliest of them.
    void updateClocks();
    void onWake();
    void onRequestTimeout();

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
    bool m_handingOver = false;   // from a handshake's turn until the chat socket has the connection
    bool m_101Leaving = false;    // input ended behind a handshake: the 101 leaves before the chat socket reads
    QByteArray m_early;           // what came behind a handshake, kept until the chat socket has the connection
    QPointer<QSocketNotifier> m_readNotifier;
    bool m_readPaused = false;    // the guard turned the read notifier off

    // Every time is in milliseconds on m_clock; -1: not running.
    QElapsedTimer m_clock;
    QTimer m_wake;                // at the earliest end of a clock, or the next look at the kernel
    qint64 m_wakeAt = -1;
    bool m_owing = false;         // answers wait in Qt's buffer or in the kernel
    qint64 m_lastTake = 0;
    int m_queuedInKernel = 0;     // at the last look
    qint64 m_nextLook = -1;
    qint64 m_lookInterval = 0;
    qint64 m_requestEnds = -1;    // head or body time, running
    qint64 m_requestLeft = -1;    // the same, standing still
    qint64 m_betweenSince = -1;   // waiting for a next request, nothing owed
    qint64 m_lingerEnds = -1;     // for the client's end after the guard's own
};
