#pragma once

#include "server/TestBackend.h"

#include "platform/HttpSession.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QWebSocket>

#include <optional>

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
