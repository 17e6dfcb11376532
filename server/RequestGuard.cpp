#include "RequestGuard.h"

#include "ApiResponse.h"
#include "RequestHead.h"

#include <QTcpSocket>

#include <chrono>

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
    enter(State::New);
}

void RequestGuard::onReadyRead()
{
    switch (m_state) {
    case State::Passthrough:
        return;
    case State::Closing:
        // Requests sent ahead of the closing one are still the server's.
        if (m_passed.empty()) {
            discardInput();
            return;
        }
        break;
    case State::Refused:
        discardInput();
        return;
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
        if (m_state == State::Refused || m_state == State::Passthrough)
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
    }
    // Read past inside this guard's transaction, the input is there for the
    // server again once the transaction rolls back; meanwhile the server
    // finds nothing to read, and the socket stops taking bytes from the
    // network once its read buffer is full.
    m_socket->skip(m_socket->bytesAvailable());
}

void RequestGuard::onBytesWritten()
{
    // A response still leaving counts as activity, so a slow download is
    // not cut as idle.
    if (m_state == State::Idle || m_state == State::Closing)
        m_timer.start(m_limits.idleTimeout);
    if (m_holding && m_socket->bytesToWrite() <= m_limits.maxUnsentBytes) {
        m_holding = false;
        m_socket->rollbackTransaction();
        // The server takes each waiting request on a readyRead of its own.
        QMetaObject::invokeMethod(m_socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
    }
}

void RequestGuard::inspect(QByteArray bytes)
{
    m_inspected += bytes.size();
    // A request that closes the connection ends the loop: what follows it
    // is this guard's to drop once the server has taken that request.
    while (!bytes.isEmpty()
           && (m_state == State::New || m_state == State::Idle || m_state == State::Head || m_state == State::Body)) {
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
            m_passed.push_back({m_inspected - bytes.size(), false});
            enter(State::Passthrough);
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
    switch (state) {
    case State::Idle:
    case State::Closing: // a client that stops reading its last answer is cut
        m_timer.start(m_limits.idleTimeout);
        break;
    case State::New: // a new connection sends its first head in the head time
    case State::Head:
        m_timer.start(m_limits.headTimeout);
        break;
    case State::Body:
        m_timer.start(m_limits.bodyTimeout);
        break;
    case State::Passthrough:
    case State::Refused:
        m_timer.stop();
        break;
    }
}

void RequestGuard::onTimeout()
{
    if (m_state == State::Head || m_state == State::Body) {
        refuse(408, QStringLiteral("The request took too long to arrive"));
        return;
    }
    // Nothing under way, nothing received or sent for the whole time (or no
    // request begun on a new connection): closed without an answer. A
    // client that stopped reading its answer gets no more time either.
    if (m_socket->bytesToWrite() > 0)
        m_socket->abort();
    else
        m_socket->disconnectFromHost();
}

void RequestGuard::refuse(int status, const QString &detail)
{
    // The request refused is the head being read, or the one whose body is.
    const QByteArray method = m_head.isEmpty() ? m_method : RequestHead::methodOf(m_head).toByteArray();
    enter(State::Refused);
    answerAndClose(m_socket, status, detail, method);
    discardInput();
}

void RequestGuard::answerAndClose(QTcpSocket *socket, int status, const QString &detail, QByteArrayView method)
{
    const QByteArray body = ApiResponse::error(status, detail).body;
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                  + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + (ApiResponse::answersWithBody(method) ? body : QByteArray()));
    QTimer::singleShot(500ms, socket, [socket] { socket->disconnectFromHost(); });
    // A client that reads nothing would hold the close up for ever.
    QTimer::singleShot(2s, socket, [socket] { socket->abort(); });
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
    return request.keepAlive;
}

void RequestGuard::discardInput()
{
    // The server (or this guard, holding input back) keeps whatever is read
    // inside its transaction; end that transaction so discarded bytes are
    // really dropped.
    m_holding = false;
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->skip(m_socket->bytesAvailable());
}
