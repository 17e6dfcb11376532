#pragma once

#include "server/TestBackend.h"

#include "platform/HttpSession.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTcpSocket>
#include <QWebSocket>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

// Sends a request through the application's HTTP session and waits for it.
HttpResponse send(const HttpRequest &request);
// A request without credentials, JSON when there is a body.
HttpRequest plainRequest(const QByteArray &method, const QUrl &url, const QByteArray &body = {});
QJsonObject jsonObject(const HttpResponse &response);
QJsonArray jsonArray(const HttpResponse &response);
QByteArray compact(const QJsonObject &object);
// Writes raw bytes to the server and returns what it answers until it
// closes the connection (or a few seconds pass).
QByteArray rawExchange(const TestBackend &backend, const QByteArray &bytes);
// The whole HTTP answer (head and Content-Length body) at the start of
// `bytes`, taken off it; none while it has not all arrived.
std::optional<QByteArray> takeAnswer(QByteArray &bytes);
// The status code of an HTTP answer's first line; 0 when there is none.
int statusOf(const QByteArray &answer);
// The resident memory of this process (where TestBackend's server runs).
qint64 residentBytes();

// A request head: the request line, Host and the given header lines.
QByteArray withHost(const QByteArray &requestLine, const QByteArray &headers = {});
// A model of `size` bytes placed in the data folder by hand, served at
// /rpm/models/<name>.glb; returns its bytes (none when it could not be
// written).
QByteArray placeModel(const TestBackend &backend, const QString &name, qsizetype size);

// The server's end of a client's connection to the backend (which runs in
// this process); none when it does not show up.
QTcpSocket *serverEndOf(TestBackend &backend, const QAbstractSocket &client);
// What the kernel holds of a socket's output, sent and not yet acknowledged
// (SIOCOUTQ).
int sendQueueOf(const QAbstractSocket &socket);
// A socket's buffer in the kernel as the kernel has it (SO_SNDBUF or
// SO_RCVBUF): an upper bound of the bytes it holds.
int kernelBufferOf(const QAbstractSocket &socket, int option);

// A raw TCP connection to the backend, for what no HTTP library would send.
class RawConnection
{
public:
    explicit RawConnection(const TestBackend &backend);

    bool isOpen() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes);
    // Ends this side's input once all it was given has left (a half-close):
    // the server reads no more, and this side still reads the answers.
    void endInput();
    // Sends `count` filler bytes in pieces for as long as the server keeps
    // the connection open and reads; returns how many were handed over.
    qint64 sendFiller(qint64 count);
    // Waits until the server has closed the connection; returns whether it did.
    bool waitClosed(std::chrono::milliseconds timeout = 20s);
    // Waits until one whole HTTP response (head and Content-Length body) has
    // arrived; returns it and keeps what came after it.
    QByteArray waitResponse(std::chrono::milliseconds timeout = 20s);
    // Everything received so far and not yet taken by waitResponse.
    QByteArray received();

    QTcpSocket socket;

private:
    QByteArray m_received;
};

// The opening handshake of a chat socket on a raw connection, as a browser
// would send it.
QByteArray chatHandshake(const TestBackend::User &user, const std::optional<QString> &avatarId = std::nullopt);
// One masked client frame header (FIN set) for a payload of `length` bytes.
QByteArray clientFrameHeader(quint8 opcode, quint64 length);
// One masked client frame with its payload.
QByteArray clientFrame(quint8 opcode, const QByteArray &payload);
// One frame from the server: whether it came masked (a server's never may)
// and its opcode and payload.
struct ServerFrame
{
    bool masked = false;
    quint8 opcode = 0;
    QByteArray payload;
};
// The whole frame at the start of `bytes`, taken off it; none while it has
// not all arrived.
std::optional<ServerFrame> takeServerFrame(QByteArray &bytes);

// The sign-in road as the application walks it: authorize, the sign-in
// page, Continue, and the callback. Returns the callback's response.
HttpResponse signInThroughBrowser(const TestBackend &backend, const QString &provider, const QString &account);
QString stateFor(const QString &redirectUrl);

// A chat WebSocket client that keeps every frame it receives.
class ChatClient : public QObject
{
    Q_OBJECT

public:
    explicit ChatClient(const QUrl &url);

    bool waitConnected();
    // The HTTP status that refused the handshake (0 when none did).
    int waitRefusedStatus();
    void send(const QJsonObject &frame);
    void sendMessage(const QString &content, const std::optional<QString> &topicId = std::nullopt,
                     const QString &mode = QStringLiteral("chat"));
    // The frames of the next reply: message chunks up to the one marked
    // complete, or a single error frame.
    QList<QJsonObject> waitForReply();
    bool waitDisconnected();

    QList<QJsonObject> frames;
    QWebSocket socket;

private:
    qsizetype m_consumed = 0;
    QString m_error;
};
