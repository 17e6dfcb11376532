/*
 * Helpers shared by the server tests: requests through the application's HTTP session, a raw TCP
 * connection that parses HTTP answers and WebSocket frames byte by byte, kernel-level socket
 * queries, a browser-like walk through the OAuth sign-in, and a chat WebSocket client.
 * RawConnection gathers incoming bytes in m_received, where waitResponse takes off one answer at a
 * time and received drains the rest. ChatClient adds every text frame to frames, and m_consumed
 * marks how far waitForReply has handed them out.
 */
#include "ServerTestSupport.h"

#include "server/BackendServer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

HttpResponse send(const HttpRequest &request)
{
    return awaitTask(HttpSession::shared().send(request));
}

HttpRequest plainRequest(const QByteArray &method, const QUrl &url, const QByteArray &body)
{
    // Only a request with a body starts from HttpRequest::json; in both cases the method and URL
    // are set afterwards.
    HttpRequest request = body.isEmpty() ? HttpRequest{} : HttpRequest::json(method, url, body);
    request.method = method;
    request.url = url;
    return request;
}

QJsonObject jsonObject(const HttpResponse &response)
{
    // A body that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(response.body).object();
}

QJsonArray jsonArray(const HttpResponse &response)
{
    return QJsonDocument::fromJson(response.body).array();
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray rawExchange(const TestBackend &backend, const QByteArray &bytes)
{
    // Reads until the server closes the connection or the default timeout runs out, then returns
    // what arrived.
    RawConnection connection(backend);
    connection.send(bytes);
    connection.waitClosed();
    return connection.received();
}

std::optional<QByteArray> takeAnswer(QByteArray &bytes)
{
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    qsizetype length = 0;
    // Header names are compared in lower case, and the '\r' that the split on '\n' leaves behind
    // is removed by trimmed. The 15 skipped bytes are "content-length:". With no such header the
    // body counts as empty, and if the header appears more than once, the last one wins.
    for (const QByteArray &line : bytes.left(headEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    // The 4 covers the blank line: a head ending at index 40 with Content-Length 5 gives a total
    // of 49.
    const qsizetype total = headEnd + 4 + length;
    if (bytes.size() < total)
        return std::nullopt;
    QByteArray answer = bytes.left(total);
    bytes.remove(0, total);
    return answer;
}

int statusOf(const QByteArray &answer)
{
    // "HTTP/1.1 200" is 12 bytes, and the code sits at offsets 9 to 11; any other version prefix
    // gives 0.
    if (!answer.startsWith("HTTP/1.1 ") || answer.size() < 12)
        return 0;
    return answer.mid(9, 3).toInt();
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm counts resident pages, so it is multiplied by the page size.
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

QByteArray withHost(const QByteArray &requestLine, const QByteArray &headers)
{
    return requestLine + "\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

QByteArray placeModel(const TestBackend &backend, const QString &name, qsizetype size)
{
    QByteArray model(size, Qt::Uninitialized);
    // i*7 alone would repeat every 256 bytes; adding i/4096 shifts each 4 KiB block, so byte 1 is
    // 7 while byte 4097 is 8 and byte 4096 is 1.
    for (qsizetype i = 0; i < model.size(); ++i)
        model[i] = char(i * 7 + i / 4096);
    QDir(backend.dataPath()).mkpath(QStringLiteral("models"));
    QFile file(backend.dataPath() + QStringLiteral("/models/%1.glb").arg(name));
    // A failed open or a short write returns an empty array, which the caller can tell from a real
    // model.
    if (!file.open(QIODevice::WriteOnly) || file.write(model) != model.size())
        return {};
    return model;
}

QTcpSocket *serverEndOf(TestBackend &backend, const QAbstractSocket &client)
{
    QTcpSocket *served = nullptr;
    waitUntil([&] {
        // The server's socket is found by matching its peer port to the client's local port. It is
        // searched for among the server object's child sockets, and the search repeats until found
        // or waitUntil gives up, which leaves nullptr.
        for (QTcpSocket *socket : backend.server().findChildren<QTcpSocket *>()) {
            if (socket->peerPort() == client.localPort())
                served = socket;
        }
        return served != nullptr;
    });
    return served;
}

int sendQueueOf(const QAbstractSocket &socket)
{
    int queued = 0;
    // A failed ioctl also returns 0, which cannot be told apart from an empty queue.
    return ::ioctl(int(socket.socketDescriptor()), SIOCOUTQ, &queued) == 0 ? queued : 0;
}

int kernelBufferOf(const QAbstractSocket &socket, int option)
{
    int size = 0;
    socklen_t length = sizeof(size);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, option, &size, &length) == 0 ? size : 0;
}

RawConnection::RawConnection(const TestBackend &backend)
{
    socket.connectToHost(QHostAddress::LocalHost, backend.port());
    // A server that refuses the connection may have answered and closed it
    // before this side looks.
    waitUntil([&] {
        return socket.state() != QAbstractSocket::HostLookupState && socket.state() != QAbstractSocket::ConnectingState;
    });
}

void RawConnection::send(const QByteArray &bytes)
{
    socket.write(bytes);
    // flush writes what it can without blocking; anything left goes out as the event loop runs.
    socket.flush();
}

void RawConnection::endInput()
{
    // Waiting for Qt's write buffer to empty first keeps the shutdown from cutting off bytes still
    // queued. SHUT_WR ends only the writing direction, so replies can still be read.
    waitUntil([&] { return socket.bytesToWrite() == 0 || !isOpen(); });
    ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
}

qint64 RawConnection::sendFiller(qint64 count)
{
    const QByteArray piece(256 * 1024, 'x');
    qint64 sent = 0;
    while (sent < count && isOpen()) {
        // One piece at a time, so only one piece waits in this process.
        const bool drained = waitUntil([&] { return socket.bytesToWrite() == 0 || !isOpen(); }, 2s);
        if (!drained || !isOpen())
            break;
        const qint64 size = std::min<qint64>(piece.size(), count - sent);
        socket.write(piece.constData(), size);
        sent += size;
    }
    return sent;
}

bool RawConnection::waitClosed(std::chrono::milliseconds timeout)
{
    return waitUntil([&] {
        // Reading on every poll keeps the bytes the server sent just before it closed.
        m_received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, timeout);
}

QByteArray RawConnection::waitResponse(std::chrono::milliseconds timeout)
{
    std::optional<QByteArray> answer;
    waitUntil([&] {
        m_received += socket.readAll();
        // At most one answer is taken off the buffer; whatever follows it, including a partial
        // answer left by a timeout, stays in m_received.
        answer = takeAnswer(m_received);
        return answer.has_value();
    }, timeout);
    return answer.value_or(QByteArray());
}

QByteArray RawConnection::received()
{
    m_received += socket.readAll();
    // The buffer is emptied, so a later call returns only newer bytes.
    return std::exchange(m_received, {});
}

QByteArray chatHandshake(const TestBackend::User &user, const std::optional<QString> &avatarId)
{
    // The token and device key are appended without percent-encoding, and the key header is a
    // fixed constant.
    return "GET /ws/?token=" + user.accessToken.toLatin1() + "&device_key=" + user.deviceKey.toLatin1()
           + (avatarId ? "&avatar_id=" + avatarId->toLatin1() : QByteArray())
           + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
}

QByteArray clientFrameHeader(quint8 opcode, quint64 length)
{
    QByteArray header;
    // The first byte sets FIN and carries the opcode in its low bits; each length byte also has
    // the mask bit set.
    header.append(char(0x80 | opcode));
    // Lengths up to 125 fit in 7 bits; 126 marks a 16-bit big-endian length and 127 a 64-bit one.
    // For example, 300 gives 0xFE, 0x01, 0x2C.
    if (length < 126) {
        header.append(char(0x80 | length));
    } else if (length <= 0xffff) {
        header.append(char(0x80 | 126));
        header.append(char(length >> 8)).append(char(length & 0xff));
    } else {
        header.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            header.append(char((length >> shift) & 0xff));
    }
    return header + QByteArray(4, '\0'); // a zero mask leaves the payload as sent
}

QByteArray clientFrame(quint8 opcode, const QByteArray &payload)
{
    return clientFrameHeader(opcode, quint64(payload.size())) + payload;
}

std::optional<ServerFrame> takeServerFrame(QByteArray &bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    ServerFrame frame;
    // Only the low four bits are kept as the opcode; the FIN and reserved bits are ignored.
    frame.opcode = quint8(bytes.at(0)) & 0x0f;
    frame.masked = (quint8(bytes.at(1)) & 0x80) != 0;
    quint64 length = quint8(bytes.at(1)) & 0x7f;
    qsizetype at = 2;
    const int extended = length == 126 ? 2 : length == 127 ? 8 : 0;
    if (bytes.size() < at + extended)
        return std::nullopt;
    if (extended > 0) {
        length = 0;
        for (int i = 0; i < extended; ++i)
            length = (length << 8) | quint8(bytes.at(at + i));
        at += extended;
    }
    const QByteArray mask = frame.masked ? bytes.mid(at, 4) : QByteArray();
    at += mask.size();
    if (frame.masked && mask.size() < 4)
        return std::nullopt;
    // While anything is incomplete the buffer is left untouched; bytes are removed only once a
    // whole frame is present.
    if (quint64(bytes.size() - at) < length)
        return std::nullopt;
    frame.payload = bytes.mid(at, qsizetype(length));
    for (qsizetype i = 0; i < frame.payload.size() && frame.masked; ++i)
        frame.payload[i] = char(frame.payload.at(i) ^ mask.at(i % 4));
    bytes.remove(0, at + qsizetype(length));
    return frame;
}

QString stateFor(const QString &redirectUrl)
{
    const QJsonObject state{{QStringLiteral("client"), QStringLiteral("desktop")},
                            {QStringLiteral("redirect_url"), redirectUrl}};
    // The state is compact JSON in URL-safe base64 without padding.
    return QString::fromLatin1(
        compact(state).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

HttpResponse signInThroughBrowser(const TestBackend &backend, const QString &provider, const QString &account)
{
    const QString state = stateFor(QStringLiteral("murrowvane://oauth/callback"));
    const HttpResponse authorize =
        send(plainRequest("GET", backend.url(QStringLiteral("/oauth2/%1/authorize?state=%2").arg(provider, state))));
    // The authorize response carries the provider page's address, which is then fetched directly.
    const QUrl page(jsonObject(authorize).value(QStringLiteral("authorization_url")).toString());
    const HttpResponse signInPage = send(plainRequest("GET", page));
    // When the page has no Continue button, its own response is returned, so the caller sees the
    // step that stopped.
    if (!signInPage.body.contains("Continue"))
        return signInPage;
    // The page's form: POST state and account to the consent address.
    static const QRegularExpression action(QStringLiteral("action=\"([^\"]+)\""));
    // The form's action is taken from the first action attribute and resolved against the
    // backend's address.
    HttpRequest consent = plainRequest("POST", backend.url(action.match(QString::fromUtf8(signInPage.body)).captured(1)));
    consent.setHeader("Content-Type", "application/x-www-form-urlencoded");
    // Encoded as a browser does: a plus in the account is "%2B".
    consent.body = "state=" + QUrl::toPercentEncoding(state) + "&account=" + QUrl::toPercentEncoding(account);
    const HttpResponse redirect = send(consent);
    // The consent response redirects to the callback address; its query is copied still encoded
    // onto the backend's callback endpoint, which then finishes the sign-in.
    const QUrl callback(QString::fromUtf8(redirect.header("Location")));
    QUrl exchange = backend.url(QStringLiteral("/oauth2/%1/callback").arg(provider));
    exchange.setQuery(callback.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return send(plainRequest("GET", exchange));
}

ChatClient::ChatClient(const QUrl &url)
{
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        // A text message that is not a JSON object is stored as an empty object.
        frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this] { m_error = socket.errorString(); });
    socket.open(url);
}

bool ChatClient::waitConnected()
{
    // The result is true only when the socket is connected; an error or a timeout gives false.
    return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || !m_error.isEmpty(); })
           && socket.state() == QAbstractSocket::ConnectedState;
}

int ChatClient::waitRefusedStatus()
{
    waitUntil([this] { return !m_error.isEmpty() || socket.state() == QAbstractSocket::ConnectedState; });
    static const QRegularExpression status(QStringLiteral("status code: (\\d+)"));
    // The status is read from Qt's error text; with no match, for example after a successful
    // connect, toInt gives 0.
    return status.match(m_error).captured(1).toInt();
}

void ChatClient::send(const QJsonObject &frame)
{
    socket.sendTextMessage(QString::fromUtf8(compact(frame)));
}

void ChatClient::sendMessage(const QString &content, const std::optional<QString> &topicId, const QString &mode)
{
    QJsonObject frame{{QStringLiteral("type"), QStringLiteral("message")},
                      {QStringLiteral("content"), content},
                      {QStringLiteral("data"), QJsonObject{{QStringLiteral("mode"), mode}}}};
    if (topicId)
        frame.insert(QStringLiteral("topic_id"), *topicId);
    send(frame);
}

QList<QJsonObject> ChatClient::waitForReply()
{
    // Looking from m_consumed onward, finds the first frame that has an error key or has
    // data.complete set, and returns the index just past it, or -1 if there is none.
    const auto replyEnd = [this]() -> qsizetype {
        for (qsizetype i = m_consumed; i < frames.size(); ++i) {
            const QJsonObject &frame = frames.at(i);
            if (frame.contains(QStringLiteral("error"))
                || frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("complete")).toBool())
                return i + 1;
        }
        return -1;
    };
    // The wait also stops when the socket leaves the connected state. On a 10-second timeout
    // nothing is returned and no frames are consumed.
    if (!waitUntil([&] { return replyEnd() > 0 || socket.state() != QAbstractSocket::ConnectedState; }, 10s))
        return {};
    // If the socket closed with no end frame, every remaining frame is taken.
    const qsizetype end = replyEnd() > 0 ? replyEnd() : frames.size();
    const QList<QJsonObject> reply = frames.mid(m_consumed, end - m_consumed);
    // Advancing the mark makes the next call start after this reply.
    m_consumed = end;
    return reply;
}

bool ChatClient::waitDisconnected()
{
    // Uses waitUntil's default timeout; a false result means the socket was still not unconnected.
    return waitUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; });
}
