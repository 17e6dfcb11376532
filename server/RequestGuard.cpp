#include "RequestGuard.h"

#include "ApiResponse.h"
#include "RequestHead.h"

#include "platform/Log.h"

#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <utility>

#include <sys/socket.h>

using namespace std::chrono_literals;

namespace {
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}
} // namespace

RequestGuard::RequestGuard(QTcpSocket *socket, const ServerLimits &limits)
    : QObject(socket)
    , m_socket(socket)
    , m_limits(limits)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RequestGuard::onTimeout);
    // Connected before the HTTP server's own handler, so it runs first.
    connect(socket, &QTcpSocket::readyRead, this, &RequestGuard::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &RequestGuard::onBytesWritten);
    watchForEndOfInput();
    enter(State::New);
}

void RequestGuard::watchForEndOfInput()
{
    // Qt reads the socket when its read notifier fires; at the end of the
    // client's input it closes the socket for both directions. Looking at
    // each notification first lets the guard keep that end to itself.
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
    if (event->type() != QEvent::SockAct || m_state == State::Passthrough)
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
    // The notifier fires for as long as the end is unread; Qt enables it
    // again each time the server reads from the socket's buffer.
    static_cast<QSocketNotifier *>(watched)->setEnabled(false);
    return true;
}

void RequestGuard::onInputEnded()
{
    // A request the client never finished will not be answered.
    if (isReadingRequest())
        enter(State::Closing);
    if (m_passed.empty())
        onEveryRequestTaken();
}

void RequestGuard::onReadyRead()
{
    switch (m_state) {
    case State::Passthrough:
        return;
    case State::Closing:
    case State::Refused:
        // Requests passed on ahead of a closing or a refused one are still
        // the server's; after them nothing is.
        if (m_passed.empty()) {
            discardInput();
            return;
        }
        break;
    case State::Upgrading:
        break;
    default: {
        // The server reads what it is offered up to the end of one request,
        // and takes each pipelined request after it on a readyRead of its
        // own. So it has read either all this guard has seen (its read
        // transaction is open: it waits for the rest of a request, or this
        // guard holds the input back) or up to the end of the last request
        // it took. What lies past that and was seen before is not looked at
        // twice.
        const qint64 read = m_socket->isTransactionStarted() ? m_inspected : m_served;
        inspect(m_socket->peek(m_socket->bytesAvailable()).mid(m_inspected - read));
        if (m_state == State::Passthrough || (m_state == State::Refused && m_passed.empty()))
            return;
    }
    }
    holdBackWhileAnswersWait();
}

void RequestGuard::holdBackWhileAnswersWait()
{
    if (!m_holding) {
        // A request the server has begun to read is its own to finish.
        if (m_socket->bytesToWrite() <= m_limits.maxUnsentBytes || m_socket->isTransactionStarted())
            return;
        m_holding = true;
        m_socket->startTransaction();
        // The head or body time stands still while the server holds the
        // client's input back; meanwhile a client that stops reading is cut.
        if (isReadingRequest())
            m_phaseLeft = std::chrono::milliseconds(std::max(m_timer.remainingTime(), 0));
        m_timer.start(m_limits.idleTimeout);
    }
    // Read past inside this guard's transaction, the input is there for the
    // server again once the transaction rolls back; meanwhile the server
    // finds nothing to read, and the socket stops taking bytes from the
    // network once its read buffer is full.
    m_socket->skip(m_socket->bytesAvailable());
}

void RequestGuard::releaseHeldInput()
{
    m_holding = false;
    m_socket->rollbackTransaction();
    if (isReadingRequest())
        m_timer.start(m_phaseLeft);
    else
        restartTimer();
    // The server takes each waiting request on a readyRead of its own.
    QMetaObject::invokeMethod(m_socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
}

void RequestGuard::onBytesWritten()
{
    // A response still leaving counts as activity, so a slow download is
    // not cut as idle.
    if (m_holding || !isReadingRequest())
        restartTimer();
    if (m_holding && m_socket->bytesToWrite() <= m_limits.maxUnsentBytes)
        releaseHeldInput();
}

void RequestGuard::inspect(QByteArray bytes)
{
    m_inspected += bytes.size();
    // A request that closes the connection ends the loop: what follows it
    // is this guard's to drop once the server has taken that request.
    while (!bytes.isEmpty() && (m_state == State::New || m_state == State::Idle || isReadingRequest())) {
        if (m_state == State::Body) {
            const qint64 taken = std::min<qint64>(m_bodyRemaining, bytes.size());
            m_bodyRemaining -= taken;
            bytes.remove(0, taken);
            if (m_bodyRemaining == 0)
                endRequest(m_inspected - bytes.size());
            continue;
        }
        qsizetype scanned = m_head.size();
        m_head.append(bytes);
        bytes.clear();
        if (m_state == State::New || m_state == State::Idle) {
            // Empty lines before a request line are allowed.
            qsizetype blank = 0;
            while (m_head.sliced(blank).startsWith("\r\n"))
                blank += 2;
            m_head.remove(0, blank);
            if (m_head.isEmpty() || m_head == "\r")
                return;
            // A new connection's head time runs from its start, not from
            // the first byte it sends.
            if (m_state == State::New)
                m_state = State::Head;
            else
                enter(State::Head);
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
        if (end < 0 ? m_head.size() > m_limits.maxHeadBytes : end > m_limits.maxHeadBytes) {
            refuse(431, QStringLiteral("The request head is larger than %1 bytes").arg(m_limits.maxHeadBytes));
            return;
        }
        if (end < 0)
            return;
        std::optional<RequestHead::Refusal> refusal;
        const RequestHead head = RequestHead::parse(QByteArrayView(m_head).first(end), &refusal);
        if (refusal) {
            refuse(refusal->status, refusal->detail);
            return;
        }
        if (head.contentLength > m_limits.maxBodyBytes) {
            refuse(413, QStringLiteral("The body is larger than %1 bytes").arg(m_limits.maxBodyBytes));
            return;
        }
        bytes = m_head.sliced(end + 4);
        m_head.clear();
        if (head.webSocketUpgrade) {
            // A refused handshake is answered and closed.
            m_passed.push_back({m_inspected - bytes.size(), false, true});
            enter(State::Upgrading);
            return;
        }
        m_method = head.method;
        m_keepAlive = head.keepAlive;
        m_bodyRemaining = head.contentLength;
        if (m_bodyRemaining > 0)
            enter(State::Body);
        else
            endRequest(m_inspected - bytes.size());
    }
}

void RequestGuard::endRequest(qint64 end)
{
    m_passed.push_back({end, m_keepAlive});
    enter(m_keepAlive ? State::Idle : State::Closing);
}

void RequestGuard::enter(State state)
{
    m_state = state;
    // The end of input, if it came, is the chat socket's own to see.
    if (state == State::Passthrough && m_inputEnded && m_readNotifier)
        m_readNotifier->setEnabled(true);
    if (m_holding && isReadingRequest())
        m_phaseLeft = state == State::Body ? m_limits.bodyTimeout : m_limits.headTimeout;
    else
        restartTimer();
}

void RequestGuard::restartTimer()
{
    if (m_holding) {
        m_timer.start(m_limits.idleTimeout);
        return;
    }
    switch (m_state) {
    case State::Idle:
    case State::Closing: // a client that stops reading its last answers is cut
    case State::Upgrading:
        m_timer.start(m_limits.idleTimeout);
        break;
    case State::New: // a new connection sends its first head in the head time
    case State::Head:
        m_timer.start(m_limits.headTimeout);
        break;
    case State::Body:
        m_timer.start(m_limits.bodyTimeout);
        break;
    case State::Refused:
        // Until the refusal is written the answers before it must be read.
        if (m_refusal)
            m_timer.start(m_limits.idleTimeout);
        else
            m_timer.stop();
        break;
    case State::Passthrough:
        m_timer.stop();
        break;
    }
}

bool RequestGuard::isReadingRequest() const
{
    return m_state == State::Head || m_state == State::Body;
}

void RequestGuard::onTimeout()
{
    if (!m_holding && isReadingRequest()) {
        refuse(408, QStringLiteral("The request took too long to arrive"));
        return;
    }
    // Nothing under way, nothing received or sent for the whole time (or no
    // request begun on a new connection): closed without an answer. A
    // client that stopped reading its answers gets no more time either.
    if (m_socket->bytesToWrite() > 0)
        m_socket->abort();
    else
        m_socket->disconnectFromHost();
}

void RequestGuard::refuse(int status, const QString &detail)
{
    // The request refused is the head being read, or the one whose body is.
    m_refusal = Refusal{status, detail,
                        m_head.isEmpty() ? m_method : RequestHead::methodOf(m_head).toByteArray()};
    enter(State::Refused);
    // Answered in its turn, after the requests passed on before it.
    if (m_passed.empty())
        onEveryRequestTaken();
}

void RequestGuard::onEveryRequestTaken()
{
    if (m_state == State::Passthrough)
        return;
    if (m_refusal) {
        const Refusal refusal = *std::exchange(m_refusal, std::nullopt);
        discardInput();
        m_timer.stop();
        answerAndClose(m_socket, refusal.status, refusal.detail, refusal.method);
    } else if (m_inputEnded) {
        // Closed once what is written has left.
        m_socket->disconnectFromHost();
    }
}

void RequestGuard::answerAndClose(QTcpSocket *socket, int status, const QString &detail, QByteArrayView method)
{
    const QByteArray body = ApiResponse::error(status, detail).body;
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                  + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + (ApiResponse::answersWithBody(method) ? body : QByteArray()));
    QTimer::singleShot(500ms, socket, [socket] { socket->disconnectFromHost(); });
    // A client that reads nothing would hold the close up for ever; one that
    // reads keeps it going until everything has left.
    auto *stalled = new QTimer(socket);
    stalled->setSingleShot(true);
    stalled->setInterval(2s);
    QObject::connect(stalled, &QTimer::timeout, socket, &QAbstractSocket::abort);
    QObject::connect(socket, &QIODevice::bytesWritten, stalled, qOverload<>(&QTimer::start));
    stalled->start();
}

std::optional<bool> RequestGuard::takeKeepAlive(QTcpSocket *socket)
{
    auto *guard = socket->findChild<RequestGuard *>(QString(), Qt::FindDirectChildrenOnly);
    if (!guard)
        return true;
    if (guard->m_passed.empty())
        return std::nullopt;
    const Passed request = guard->m_passed.front();
    guard->m_passed.pop_front();
    guard->m_served = request.end;
    if (request.upgrade) {
        guard->enter(State::Passthrough);
    } else if (guard->m_passed.empty() && (guard->m_refusal || guard->m_inputEnded)) {
        // What follows this request is no other request's: drop it before
        // the server reads it, and close or refuse after this answer.
        if (guard->m_refusal)
            guard->discardInput();
        QMetaObject::invokeMethod(guard, &RequestGuard::onEveryRequestTaken, Qt::QueuedConnection);
    }
    return request.keepAlive;
}

void RequestGuard::discardInput()
{
    // The server (or this guard, holding input back) keeps whatever is read
    // inside its transaction; end that transaction so discarded bytes are
    // really dropped.
    if (m_holding) {
        m_holding = false;
        restartTimer();
    }
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->skip(m_socket->bytesAvailable());
}
