#include "RequestGuard.h"

#include "ApiResponse.h"

#include "platform/Log.h"

#include <QTcpSocket>

#include <algorithm>
#include <limits>
#include <utility>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

using namespace std::chrono_literals;

namespace {
// Once everything written has reached the client and the guard's own end
// has gone after it, this long for the client's end: closing with its
// input unread would reset the connection.
constexpr std::chrono::milliseconds lingerTime = 2s;
// The kernel signals nothing as its send queue drains, so the guard looks:
// soon after each write, then half as often each time, until this far apart
// (or an eighth of the idle time, when that is shorter). A client that stops
// reading is cut at most that much after the idle time.
constexpr std::chrono::milliseconds firstLook = 10ms;
constexpr std::chrono::milliseconds longestLook = 1s;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}

// The path of a request line (its query may hold secrets), printable and
// short, for the log; empty when there is none yet.
QString loggablePathOf(QByteArrayView head)
{
    const qsizetype start = head.indexOf(' ');
    if (start < 0)
        return {};
    qsizetype end = start + 1;
    while (end < head.size() && end - start <= 200 && head.at(end) != ' ' && head.at(end) != '?'
           && head.at(end) > ' ' && head.at(end) < 0x7f)
        ++end;
    return QString::fromLatin1(head.sliced(start + 1, end - start - 1));
}

// Puts bytes back in front of what a device has to read, in their order.
void putBack(QIODevice *device, const QByteArray &bytes)
{
    for (qsizetype i = bytes.size(); i > 0; --i)
        device->ungetChar(bytes.at(i - 1));
}
} // namespace

RequestGuard::RequestGuard(QTcpSocket *socket, const Settings &settings)
    : QObject(socket)
    , m_socket(socket)
    , m_settings(settings)
{
    m_clock.start();
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &RequestGuard::onWake);
    // Connected before the HTTP server's own handler, so it runs first.
    connect(socket, &QTcpSocket::readyRead, this, &RequestGuard::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &RequestGuard::onBytesWritten);
    watchForEndOfInput();
    fitReadBuffer();
    // A new connection sends its first head within the head time, counted
    // from its start.
    startRequestTime(m_settings.limits.headTimeout);
    updateClocks();
}

void RequestGuard::refuseConnection(int status, const QString &detail)
{
    refuse(status, detail);
    updateClocks();
}

std::optional<bool> RequestGuard::takeKeepAlive(QTcpSocket *socket)
{
    auto *guard = socket->findChild<RequestGuard *>(QString(), Qt::FindDirectChildrenOnly);
    // Only what a guard hands over in its turn is answered.
    if (!guard || !guard->m_inTurn || guard->m_taken || guard->m_items.empty())
        return std::nullopt;
    guard->m_taken = guard->m_items.front();
    guard->m_items.pop_front();
    return guard->m_taken->keepAlive;
}

// MARK: Input

void RequestGuard::onReadyRead()
{
    if (m_ending == Ending::HandedOver || !m_socket->isOpen())
        return;
    inspectArrived();
    if (m_ending == Ending::Writing || m_ending == Ending::Lingering) {
        dropInput(); // and no clock starts again for it
        return;
    }
    if (m_inTurn)
        return; // the server takes its request now
    hold();
    scheduleTurn();
    updateClocks();
}

void RequestGuard::inspectArrived()
{
    // While held, the input is read up to all this guard has seen; else up
    // to the end of the last request the server took, or of what the guard
    // dropped.
    const qint64 position = m_holding ? m_inspected : m_position;
    const qint64 available = m_socket->bytesAvailable();
    const qint64 arrived = available - (m_inspected - position);
    if (arrived <= 0)
        return;
    parse(m_socket->peek(available).last(arrived));
}

void RequestGuard::parse(QByteArray bytes)
{
    m_inspected += bytes.size();
    while (!bytes.isEmpty()) {
        switch (m_parse) {
        case Parse::Done:
            return; // what follows is no request's (or the chat socket's)
        case Parse::Body: {
            const qint64 taken = std::min<qint64>(m_bodyRemaining, bytes.size());
            m_bodyRemaining -= taken;
            bytes.remove(0, taken);
            if (m_bodyRemaining == 0)
                queue({m_inspected - bytes.size(), m_bodyLength, m_keepAlive, std::nullopt});
            continue;
        }
        case Parse::Start:
        case Parse::Between:
        case Parse::Head:
            break;
        }
        qsizetype scanned = m_head.size();
        m_head.append(bytes);
        bytes.clear();
        if (m_parse != Parse::Head) {
            // Empty lines before a request line are allowed.
            qsizetype blank = 0;
            while (m_head.sliced(blank).startsWith("\r\n"))
                blank += 2;
            m_head.remove(0, blank);
            if (m_head.isEmpty() || m_head == "\r")
                return;
            // A new connection's head time runs from its start.
            if (m_parse == Parse::Between)
                startRequestTime(m_settings.limits.headTimeout);
            m_parse = Parse::Head;
            scanned = 0;
        }
        const qsizetype end = m_head.indexOf("\r\n\r\n", std::max<qsizetype>(scanned - 3, 0));
        // A lone CR or LF could end the head for the server's parser where
        // this guard sees none: refuse it at once. Only the head is looked
        // at; line breaks in a body that came with it are the body's.
        const QByteArrayView headBytes = end < 0 ? QByteArrayView(m_head) : QByteArrayView(m_head).first(end + 4);
        if (RequestHead::strayLineBreak(headBytes, scanned - 1) >= 0) {
            refuse(400, QStringLiteral("Lines of a request head must end in CRLF"));
            return;
        }
        if (end < 0 ? m_head.size() > m_settings.limits.maxHeadBytes : end > m_settings.limits.maxHeadBytes) {
            refuse(431, QStringLiteral("The request head is larger than %1 bytes").arg(m_settings.limits.maxHeadBytes));
            return;
        }
        if (end < 0)
            return;
        completeHead(end, bytes);
    }
}

void RequestGuard::completeHead(qint64 headEnd, QByteArray &rest)
{
    std::optional<RequestHead::Refusal> refusal;
    const RequestHead head = RequestHead::parse(QByteArrayView(m_head).first(headEnd), &refusal);
    if (refusal) {
        refuse(refusal->status, refusal->detail);
        return;
    }
    if (head.contentLength > m_settings.limits.maxBodyBytes) {
        refuse(413, QStringLiteral("The body is larger than %1 bytes").arg(m_settings.limits.maxBodyBytes));
        return;
    }
    rest = m_head.sliced(headEnd + 4);
    m_head.truncate(headEnd); // kept until the request is complete, for a refusal of its body
    if (head.webSocketUpgrade) {
        queue({m_inspected - rest.size(), 0, false, head});
        return;
    }
    m_keepAlive = head.keepAlive;
    m_bodyRemaining = m_bodyLength = head.contentLength;
    if (m_bodyRemaining > 0) {
        m_parse = Parse::Body;
        startRequestTime(m_settings.limits.bodyTimeout);
        fitReadBuffer();
    } else {
        queue({m_inspected - rest.size(), 0, m_keepAlive, std::nullopt});
    }
}

void RequestGuard::queue(Item item)
{
    const bool ends = !item.keepAlive;
    if (item.bodyLength > m_largestWaitingBody) {
        m_largestWaitingBody = item.bodyLength;
        m_largestBodyEnd = item.end;
    }
    m_items.push_back(std::move(item));
    m_head.clear();
    stopRequestTime();
    // After a request that closes the connection, or a handshake, nothing
    // more is read as a request.
    m_parse = ends ? Parse::Done : Parse::Between;
    if (ends)
        m_ending = Ending::Due;
    fitReadBuffer();
}

void RequestGuard::refuse(int status, const QString &detail)
{
    if (m_refusal || m_ending != Ending::None)
        return;
    // The request refused is the head being read, or the one whose body is
    // (its head is kept until the body is complete).
    m_refusal = Refusal{status, detail, RequestHead::methodOf(m_head).toByteArray(), loggablePathOf(m_head)};
    m_head.clear();
    m_parse = Parse::Done;
    m_ending = Ending::Due;
    stopRequestTime();
    scheduleTurn();
}

void RequestGuard::watchForEndOfInput()
{
    // Qt reads the socket when its read notifier fires; at the end of the
    // client's input it closes the socket for both directions and drops
    // what it has not yet written. Looking at each notification first lets
    // the guard keep that end to itself.
    const auto notifiers = m_socket->findChildren<QSocketNotifier *>();
    for (QSocketNotifier *notifier : notifiers) {
        if (notifier->type() == QSocketNotifier::Read && notifier->socket() == m_socket->socketDescriptor()) {
            m_readNotifier = notifier;
            notifier->installEventFilter(this);
            return;
        }
    }
    Log::write(QStringLiteral("⚠️ Server: no read notifier on a connection; a client that ends its input early "
                              "may lose its answers"));
}

bool RequestGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::SockAct)
        return false;
    if (!m_inputEnded) {
        // Nothing left to read and the client's end of input is next: a
        // peek reads zero bytes. Data, nothing yet or an error are Qt's;
        // while a chat socket is being set up, they wait in the kernel.
        char byte = 0;
        if (::recv(int(m_socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0) {
            if (!m_handingOver)
                return false;
        } else {
            m_inputEnded = true;
            QMetaObject::invokeMethod(this, &RequestGuard::onInputEnded, Qt::QueuedConnection);
        }
    }
    // The notifier fires for as long as what it signals is unread.
    static_cast<QSocketNotifier *>(watched)->setEnabled(false);
    m_readPaused = true;
    return true;
}

void RequestGuard::onInputEnded()
{
    switch (m_ending) {
    case Ending::HandedOver:
        return;
    case Ending::Lingering:
        close();
        return;
    case Ending::Writing:
        checkWritten();
        updateClocks();
        return;
    case Ending::None:
    case Ending::Due:
        break;
    }
    // A request the client never finished will not be answered; the rest
    // are, and then the connection closes.
    if (m_parse != Parse::Done) {
        m_parse = Parse::Done;
        m_head.clear();
        stopRequestTime();
    }
    m_ending = Ending::Due;
    scheduleTurn();
    updateClocks();
}

// MARK: Turns

void RequestGuard::hold()
{
    if (!m_holding) {
        // Never inside a request the server has begun to read.
        if (m_socket->isTransactionStarted())
            return;
        m_holding = true;
        m_socket->startTransaction();
    }
    // Read past inside this guard's transaction, the input is there for the
    // server again once the transaction rolls back; meanwhile the server
    // finds nothing to read.
    m_socket->skip(m_socket->bytesAvailable());
}

void RequestGuard::release()
{
    if (!m_holding)
        return;
    m_holding = false;
    m_socket->rollbackTransaction();
}

bool RequestGuard::hasLetGo() const
{
    return m_ending == Ending::Writing || m_ending == Ending::Lingering || m_ending == Ending::HandedOver;
}

void RequestGuard::scheduleTurn()
{
    if (m_turnQueued || hasLetGo())
        return;
    m_turnQueued = true;
    QMetaObject::invokeMethod(this, &RequestGuard::takeTurn, Qt::QueuedConnection);
}

bool RequestGuard::isBackedUp() const
{
    return m_socket->bytesToWrite() > m_settings.limits.maxUnsentBytes;
}

void RequestGuard::takeTurn()
{
    m_turnQueued = false;
    if (hasLetGo() || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Nothing more until the client has read below the limit; the bytes it
    // wrote meanwhile are not its to hurry (their time stands still).
    if (isBackedUp()) {
        updateClocks();
        return;
    }
    if (m_items.empty()) {
        if (m_refusal)
            answerRefusal();
        else if (m_inputEnded)
            beginWriting();
        updateClocks();
        return;
    }
    const Item &next = m_items.front();
    const qint64 end = next.end;
    if (next.handshake) {
        // The chat socket takes the connection at its 101: what was written
        // before is delivered first, so nothing the chat does cuts it.
        if (!hasAllLeft()) {
            updateClocks();
            return;
        }
        if (m_settings.checkHandshake) {
            if (const std::optional<RequestHead::Refusal> refusal = m_settings.checkHandshake(*next.handshake)) {
                m_refusal = Refusal{refusal->status, refusal->detail, "GET", loggablePathOf("GET " + next.handshake->target)};
                m_items.clear();
                answerRefusal();
                updateClocks();
                return;
            }
        }
        // From its 101 on the socket is the chat's: room for a whole frame.
        m_socket->setReadBufferSize(
            2 * (m_settings.limits.maxHeadBytes + std::max(m_settings.limits.maxBodyBytes, m_settings.limits.maxChatFrameBytes)));
        m_handingOver = true;
    }
    release();
    if (m_handingOver)
        withholdBehind(end);
    m_inTurn = true;
    Q_EMIT m_socket->readyRead();
    m_inTurn = false;
    const std::optional<Item> taken = std::exchange(m_taken, std::nullopt);
    if (!taken) {
        // The server read something else, or nothing: it must not go on.
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            close();
        return;
    }
    afterTake(*taken);
    updateClocks();
}

void RequestGuard::afterTake(const Item &taken)
{
    m_position = taken.end;
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return; // the answer dropped the connection
    if (taken.handshake) {
        handOver();
        return;
    }
    if (!taken.keepAlive) {
        beginWriting(); // that answer was the last
        return;
    }
    fitReadBuffer();
    if (!m_items.empty() || m_refusal || m_inputEnded)
        scheduleTurn();
}

void RequestGuard::withholdBehind(qint64 end)
{
    const qint64 handshakeBytes = end - m_position;
    if (m_socket->bytesAvailable() <= handshakeBytes)
        return;
    QByteArray input = m_socket->read(m_socket->bytesAvailable());
    m_early = input.sliced(handshakeBytes);
    input.truncate(handshakeBytes);
    putBack(m_socket, input);
}

void RequestGuard::fitReadBuffer()
{
    // A whole head and the start of the next, besides the largest body that
    // waits: the server keeps a request in the socket until it has it all.
    // Most requests have none: the items are looked through only when the
    // largest has gone.
    if (m_largestWaitingBody > 0 && (m_items.empty() || m_items.front().end > m_largestBodyEnd)) {
        m_largestWaitingBody = 0;
        for (const Item &item : m_items) {
            if (item.bodyLength > m_largestWaitingBody) {
                m_largestWaitingBody = item.bodyLength;
                m_largestBodyEnd = item.end;
            }
        }
    }
    const qint64 reading = m_parse == Parse::Body ? m_bodyLength : 0;
    m_socket->setReadBufferSize(2 * m_settings.limits.maxHeadBytes + std::max(m_largestWaitingBody, reading));
}

// MARK: Ending

void RequestGuard::answerRefusal()
{
    const Refusal refusal = *std::exchange(m_refusal, std::nullopt);
    if (m_settings.logRefusals) {
        const QString request = refusal.path.isEmpty()
                                    ? QStringLiteral("a request")
                                    : QString::fromLatin1(refusal.method) + QLatin1Char(' ') + refusal.path;
        Log::write(QStringLiteral("🚫 Server: %1 refused with %2: %3").arg(request).arg(refusal.status).arg(refusal.detail));
    }
    const QByteArray body = ApiResponse::error(refusal.status, refusal.detail).body;
    m_socket->write("HTTP/1.1 " + QByteArray::number(refusal.status) + ' ' + reasonPhrase(refusal.status)
                    + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                    + "\r\nConnection: close\r\n\r\n" + (ApiResponse::answersWithBody(refusal.method) ? body : QByteArray()));
    beginWriting();
}

void RequestGuard::beginWriting()
{
    m_ending = Ending::Writing;
    m_items.clear();
    m_parse = Parse::Done;
    stopRequestTime();
    dropInput();
    checkWritten();
}

void RequestGuard::dropInput()
{
    if (m_holding) {
        m_holding = false;
        m_socket->commitTransaction();
    } else if (m_socket->isTransactionStarted()) {
        m_socket->commitTransaction();
    }
    m_socket->skip(m_socket->bytesAvailable());
    m_position = m_inspected;
}

bool RequestGuard::hasAllLeft()
{
    if (m_socket->bytesToWrite() > 0)
        return false; // bytesWritten looks again
    // Handed to the kernel is not yet read: closing while it waits there,
    // with input unread, would reset the connection and lose it.
    return lookAtKernel() == 0;
}

void RequestGuard::onAllLeft()
{
    if (m_ending == Ending::Writing)
        checkWritten();
    else if (!m_items.empty())
        scheduleTurn(); // a handshake's turn waits for it
}

void RequestGuard::checkWritten()
{
    if (m_ending != Ending::Writing || !hasAllLeft())
        return;
    if (m_inputEnded) {
        close();
        return;
    }
    // Everything has reached the client: the guard's end goes after it, and
    // the client's own end is awaited a moment.
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_ending = Ending::Lingering;
    m_lingerEnds = now() + lingerTime.count();
}

void RequestGuard::close()
{
    m_wake.stop();
    m_socket->abort();
}

void RequestGuard::cut()
{
    const linger dropUnsent{1, 0};
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &dropUnsent, sizeof(dropUnsent));
    close();
}

void RequestGuard::handOver()
{
    m_ending = Ending::HandedOver;
    stopRequestTime();
    // Qt's WebSocket server answers the handshake on a turn of its own,
    // queued before this one.
    QMetaObject::invokeMethod(this, &RequestGuard::finishHandOver, Qt::QueuedConnection);
}

void RequestGuard::finishHandOver()
{
    m_handingOver = false;
    const QByteArray early = std::exchange(m_early, {});
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return; // the chat socket would not have it
    putBack(m_socket, early);
    if (m_inputEnded) {
        // The client ended its input behind its handshake. The chat socket
        // hears of that end once what was written before, and the 101, has
        // left; Qt's hand-over dropped every connection to the socket.
        m_101Leaving = true;
        connect(m_socket, &QTcpSocket::bytesWritten, this, &RequestGuard::onBytesWritten);
        if (m_socket->bytesToWrite() == 0)
            letChatRead();
    } else {
        letChatRead();
    }
    // Frames that came before the 101 are read as the chat socket's.
    if (m_socket->bytesAvailable() > 0)
        Q_EMIT m_socket->readyRead();
    updateClocks();
}

void RequestGuard::letChatRead()
{
    if (m_101Leaving) {
        m_101Leaving = false;
        disconnect(m_socket, &QTcpSocket::bytesWritten, this, &RequestGuard::onBytesWritten);
    }
    if (m_readNotifier) {
        m_readNotifier->removeEventFilter(this);
        if (m_readPaused)
            m_readNotifier->setEnabled(true);
    }
    m_readPaused = false;
}

void RequestGuard::onBytesWritten(qint64)
{
    switch (m_ending) {
    case Ending::Lingering:
        return;
    case Ending::HandedOver:
        noteTake();
        if (m_101Leaving && m_socket->bytesToWrite() == 0)
            letChatRead();
        updateClocks();
        return;
    case Ending::Writing:
    case Ending::None:
    case Ending::Due:
        break;
    }
    // Qt's buffer shrank: the kernel had room again, so the client took
    // bytes. The kernel's queue is looked at now, as the mark it falls from.
    noteTake();
    lookAtKernel();
    m_lookInterval = firstLook.count();
    m_nextLook = now() + m_lookInterval;
    if (m_ending == Ending::Writing) {
        checkWritten();
    } else if (!isBackedUp() && (!m_items.empty() || m_refusal || m_inputEnded)) {
        // Below the limit: the head or body time runs again, requests go on.
        scheduleTurn();
    }
    updateClocks();
}

// MARK: Time

qint64 RequestGuard::now() const
{
    return m_clock.elapsed();
}

void RequestGuard::noteTake()
{
    m_lastTake = now();
}

int RequestGuard::lookAtKernel()
{
    int queued = 0;
    if (::ioctl(int(m_socket->socketDescriptor()), SIOCOUTQ, &queued) != 0)
        queued = 0;
    // Only the client's acknowledgements make the queue smaller.
    if (queued < m_queuedInKernel)
        noteTake();
    m_queuedInKernel = queued;
    return queued;
}

bool RequestGuard::isWaitingForRequest() const
{
    return m_ending == Ending::None && m_parse == Parse::Between && m_items.empty() && !m_refusal;
}

void RequestGuard::startRequestTime(std::chrono::milliseconds limit)
{
    m_requestEnds = now() + limit.count();
    m_requestLeft = -1;
}

void RequestGuard::stopRequestTime()
{
    m_requestEnds = -1;
    m_requestLeft = -1;
}

void RequestGuard::updateClocks()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_wake.stop();
        return;
    }
    const qint64 time = now();
    const qint64 idle = m_settings.limits.idleTimeout.count();

    // The client owes reading what waits in Qt's buffer or in the kernel
    // (after a hand-over, only the 101 and what came before it).
    const bool watched = m_ending != Ending::Lingering && (m_ending != Ending::HandedOver || m_101Leaving);
    const bool owing = watched
                       && (m_socket->bytesToWrite() > 0 || (m_ending != Ending::HandedOver && m_queuedInKernel > 0));
    if (owing && !m_owing) {
        m_lastTake = time;
        m_lookInterval = firstLook.count();
        m_nextLook = time + m_lookInterval;
    }
    m_owing = owing;

    // The head or body time stands still while the guard holds the
    // client's requests back.
    const bool backedUp = isBackedUp();
    if (m_requestEnds >= 0 && backedUp) {
        m_requestLeft = std::max<qint64>(m_requestEnds - time, 0);
        m_requestEnds = -1;
    } else if (m_requestLeft >= 0 && !backedUp) {
        m_requestEnds = time + m_requestLeft;
        m_requestLeft = -1;
    }

    // A next request is awaited for the idle time from when nothing is owed
    // any more; what the client sends meanwhile does not start it again.
    if (!isWaitingForRequest() || owing || m_inputEnded)
        m_betweenSince = -1;
    else if (m_betweenSince < 0)
        m_betweenSince = time;

    qint64 wake = std::numeric_limits<qint64>::max();
    if (owing) {
        wake = std::min(m_lastTake + idle, wake);
        if (m_ending != Ending::HandedOver)
            wake = std::min(m_nextLook, wake);
    }
    if (m_requestEnds >= 0)
        wake = std::min(m_requestEnds, wake);
    if (m_betweenSince >= 0)
        wake = std::min(m_betweenSince + idle, wake);
    if (m_lingerEnds >= 0)
        wake = std::min(m_lingerEnds, wake);
    if (wake == std::numeric_limits<qint64>::max()) {
        m_wake.stop();
        return;
    }
    // A timer due sooner stays: it wakes the guard, which sets the next.
    if (m_wake.isActive() && m_wakeAt <= wake)
        return;
    m_wakeAt = wake;
    m_wake.start(std::chrono::milliseconds(std::max<qint64>(wake - time, 0)));
}

void RequestGuard::onWake()
{
    const qint64 time = now();
    const qint64 idle = m_settings.limits.idleTimeout.count();
    if (m_lingerEnds >= 0 && time >= m_lingerEnds) {
        close();
        return;
    }
    if (m_owing && m_ending != Ending::HandedOver && (time >= m_nextLook || time >= m_lastTake + idle)) {
        const bool allLeft = m_socket->bytesToWrite() == 0 && lookAtKernel() == 0;
        const qint64 longest = std::min<qint64>(longestLook.count(), std::max<qint64>(idle / 8, firstLook.count()));
        m_lookInterval = std::min(2 * m_lookInterval, longest);
        m_nextLook = time + m_lookInterval;
        if (allLeft) {
            m_owing = false;
            onAllLeft();
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }
    if (m_owing && time >= m_lastTake + idle) {
        cut();
        return;
    }
    if (m_requestEnds >= 0 && time >= m_requestEnds) {
        stopRequestTime();
        onRequestTimeout();
    } else if (m_betweenSince >= 0 && time >= m_betweenSince + idle) {
        // Nothing owed and nothing asked: a quiet end, not a reset.
        m_betweenSince = -1;
        beginWriting();
    }
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        updateClocks();
}

void RequestGuard::onRequestTimeout()
{
    // A new connection that began no request is closed without an answer.
    if (m_parse == Parse::Start) {
        close();
        return;
    }
    refuse(408, QStringLiteral("The request took too long to arrive"));
}
