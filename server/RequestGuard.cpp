#include "RequestGuard.h"

#include "ApiResponse.h"

#include "platform/Log.h"

#include <QTcpSocket>

#include <algorithm>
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
// How often the kernel's queue of sent but unacknowledged bytes is looked
// at while the last answers wait there (it signals nothing).
constexpr std::chrono::milliseconds kernelPollInterval = 20ms;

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
} // namespace

RequestGuard::RequestGuard(QTcpSocket *socket, const Settings &settings)
    : QObject(socket)
    , m_socket(socket)
    , m_settings(settings)
{
    m_requestTimer.setSingleShot(true);
    connect(&m_requestTimer, &QTimer::timeout, this, &RequestGuard::onRequestTimeout);
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &RequestGuard::onIdleTimeout);
    m_kernelPoll.setInterval(kernelPollInterval);
    connect(&m_kernelPoll, &QTimer::timeout, this, &RequestGuard::onKernelPoll);
    m_lingerTimer.setSingleShot(true);
    connect(&m_lingerTimer, &QTimer::timeout, this, &RequestGuard::close);
    // Connected before the HTTP server's own handler, so it runs first.
    connect(socket, &QTcpSocket::readyRead, this, &RequestGuard::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &RequestGuard::onBytesWritten);
    watchForEndOfInput();
    fitReadBuffer();
    // A new connection sends its first head within the head time, counted
    // from its start.
    startRequestTime(m_settings.limits.headTimeout);
    noteActivity();
}

void RequestGuard::refuseConnection(int status, const QString &detail)
{
    refuse(status, detail);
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
        dropInput();
        return;
    }
    if (m_inTurn)
        return; // the server takes its request now
    hold();
    scheduleTurn();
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
    noteActivity();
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
    if (event->type() != QEvent::SockAct || (m_ending == Ending::HandedOver && !m_inputEnded))
        return false;
    if (!m_inputEnded) {
        // Nothing left to read and the client's end of input is next: a
        // peek reads zero bytes. Data, nothing yet or an error are Qt's.
        char byte = 0;
        if (::recv(int(m_socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0)
            return false;
        m_inputEnded = true;
        QMetaObject::invokeMethod(this, &RequestGuard::onInputEnded, Qt::QueuedConnection);
    }
    // The notifier fires for as long as the end is unread.
    static_cast<QSocketNotifier *>(watched)->setEnabled(false);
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
    // wrote meanwhile are not its to hurry.
    if (isBackedUp()) {
        pauseRequestTime();
        return;
    }
    resumeRequestTime();
    if (m_items.empty()) {
        if (m_refusal)
            answerRefusal();
        else if (m_inputEnded)
            beginWriting();
        return;
    }
    const Item &next = m_items.front();
    if (next.handshake) {
        // The chat socket takes the connection at its 101: what was written
        // before is delivered first, so nothing the chat does cuts it.
        if (!hasAllLeft())
            return;
        if (m_settings.checkHandshake) {
            if (const std::optional<RequestHead::Refusal> refusal = m_settings.checkHandshake(*next.handshake)) {
                m_refusal = Refusal{refusal->status, refusal->detail, "GET", loggablePathOf("GET " + next.handshake->target)};
                m_items.clear();
                answerRefusal();
                return;
            }
        }
        // From its 101 on the socket is the chat's: room for a whole frame.
        m_socket->setReadBufferSize(
            2 * (m_settings.limits.maxHeadBytes + std::max(m_settings.limits.maxBodyBytes, m_settings.limits.maxChatFrameBytes)));
    }
    release();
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
    int unacknowledged = 0;
    if (::ioctl(int(m_socket->socketDescriptor()), SIOCOUTQ, &unacknowledged) != 0)
        unacknowledged = 0;
    if (unacknowledged > 0) {
        if (m_lastQueuedInKernel < 0 || unacknowledged < m_lastQueuedInKernel)
            noteActivity(); // the client reads
        m_lastQueuedInKernel = unacknowledged;
        if (!m_kernelPoll.isActive())
            m_kernelPoll.start();
        return false;
    }
    m_kernelPoll.stop();
    m_lastQueuedInKernel = -1;
    return true;
}

void RequestGuard::onKernelPoll()
{
    if (m_ending == Ending::Writing)
        checkWritten();
    else
        scheduleTurn();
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
    m_idleTimer.stop();
    m_lingerTimer.start(lingerTime);
}

void RequestGuard::close()
{
    m_requestTimer.stop();
    m_idleTimer.stop();
    m_kernelPoll.stop();
    m_lingerTimer.stop();
    m_socket->abort();
}

void RequestGuard::handOver()
{
    m_ending = Ending::HandedOver;
    m_requestTimer.stop();
    m_idleTimer.stop();
    if (!m_inputEnded) {
        if (m_readNotifier)
            m_readNotifier->removeEventFilter(this);
        return;
    }
    // The client ended its input behind its handshake. The chat socket hears
    // of that end once what was written before, and the 101, has left;
    // Qt's hand-over drops every connection to the socket, so the guard
    // listens again after it.
    m_unsentAtHandOver = m_socket->bytesToWrite();
    m_writtenSinceHandOver = 0;
    QMetaObject::invokeMethod(
        this, [this] { connect(m_socket, &QTcpSocket::bytesWritten, this, &RequestGuard::onBytesWritten); },
        Qt::QueuedConnection);
    noteActivity();
}

void RequestGuard::onBytesWritten(qint64 bytes)
{
    switch (m_ending) {
    case Ending::HandedOver:
        m_writtenSinceHandOver += bytes;
        noteActivity();
        if (m_writtenSinceHandOver > m_unsentAtHandOver && m_socket->bytesToWrite() == 0) {
            disconnect(m_socket, &QTcpSocket::bytesWritten, this, &RequestGuard::onBytesWritten);
            m_idleTimer.stop();
            if (m_readNotifier) {
                m_readNotifier->removeEventFilter(this);
                m_readNotifier->setEnabled(true);
            }
        }
        return;
    case Ending::Writing:
        noteActivity();
        checkWritten();
        return;
    case Ending::Lingering:
        return;
    case Ending::None:
    case Ending::Due:
        break;
    }
    // An answer still leaving counts as activity, so a slow download is not
    // cut as idle; once below the limit, the head or body time runs again
    // and requests go on.
    noteActivity();
    if (isBackedUp())
        return;
    resumeRequestTime();
    if (!m_items.empty() || m_refusal || m_inputEnded)
        scheduleTurn();
}

// MARK: Time

void RequestGuard::noteActivity()
{
    // While the rest of a request is awaited, its own time is the limit.
    if (m_requestTimer.isActive())
        m_idleTimer.stop();
    else
        m_idleTimer.start(m_settings.limits.idleTimeout);
}

void RequestGuard::startRequestTime(std::chrono::milliseconds limit)
{
    m_requestTimeLeft = limit;
    m_requestTimePaused = isBackedUp();
    if (m_requestTimePaused)
        m_requestTimer.stop();
    else
        m_requestTimer.start(limit);
    noteActivity();
}

void RequestGuard::stopRequestTime()
{
    m_requestTimer.stop();
    m_requestTimePaused = false;
    noteActivity();
}

void RequestGuard::pauseRequestTime()
{
    if (!m_requestTimer.isActive())
        return;
    m_requestTimeLeft = std::chrono::milliseconds(std::max(m_requestTimer.remainingTime(), 0));
    m_requestTimer.stop();
    m_requestTimePaused = true;
    // Meanwhile only a client that stops reading is cut.
    noteActivity();
}

void RequestGuard::resumeRequestTime()
{
    if (!m_requestTimePaused)
        return;
    m_requestTimePaused = false;
    m_requestTimer.start(m_requestTimeLeft);
    noteActivity();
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

void RequestGuard::onIdleTimeout()
{
    // Nothing under way, nothing received or sent for the whole time, or a
    // client that stopped reading its answers: closed, without an answer.
    // What it did not read is dropped, not left to the kernel to push at a
    // client that takes nothing.
    const linger dropUnsent{1, 0};
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &dropUnsent, sizeof(dropUnsent));
    close();
}
