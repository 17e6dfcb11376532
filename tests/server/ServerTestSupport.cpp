#include "ServerTestSupport.h"

#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>

HttpResponse send(const HttpRequest &request)
{
    return awaitTask(HttpSession::shared().send(request));
}

HttpRequest plainRequest(const QByteArray &method, const QUrl &url, const QByteArray &body)
{
    HttpRequest request = body.isEmpty() ? HttpRequest{} : HttpRequest::json(method, url, body);
    request.method = method;
    request.url = url;
    return request;
}

QJsonObject jsonObject(const HttpResponse &response)
{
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
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, backend.port());
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    socket.write(bytes);
    QByteArray answer;
    waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answer + socket.readAll();
}

QString stateFor(const QString &redirectUrl)
{
    const QJsonObject state{{QStringLiteral("client"), QStringLiteral("desktop")},
                            {QStringLiteral("redirect_url"), redirectUrl}};
    return QString::fromLatin1(
        compact(state).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

HttpResponse signInThroughBrowser(const TestBackend &backend, const QString &provider, const QString &account)
{
    const QString state = stateFor(QStringLiteral("murrowvane://oauth/callback"));
    const HttpResponse authorize =
        send(plainRequest("GET", backend.url(QStringLiteral("/oauth2/%1/authorize?state=%2").arg(provider, state))));
    const QUrl page(jsonObject(authorize).value(QStringLiteral("authorization_url")).toString());
    const HttpResponse signInPage = send(plainRequest("GET", page));
    if (!signInPage.body.contains("Continue"))
        return signInPage;
    // The page's form: POST state and account to the consent address.
    static const QRegularExpression action(QStringLiteral("action=\"([^\"]+)\""));
    HttpRequest consent = plainRequest("POST", backend.url(action.match(QString::fromUtf8(signInPage.body)).captured(1)));
    consent.setHeader("Content-Type", "application/x-www-form-urlencoded");
    QUrlQuery form{{QStringLiteral("state"), state}, {QStringLiteral("account"), account}};
    consent.body = form.toString(QUrl::FullyEncoded).toUtf8();
    const HttpResponse redirect = send(consent);
    const QUrl callback(QString::fromUtf8(redirect.header("Location")));
    QUrl exchange = backend.url(QStringLiteral("/oauth2/%1/callback").arg(provider));
    exchange.setQuery(callback.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return send(plainRequest("GET", exchange));
}

ChatClient::ChatClient(const QUrl &url)
{
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this] { m_error = socket.errorString(); });
    socket.open(url);
}

bool ChatClient::waitConnected()
{
    return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || !m_error.isEmpty(); })
           && socket.state() == QAbstractSocket::ConnectedState;
}

int ChatClient::waitRefusedStatus()
{
    waitUntil([this] { return !m_error.isEmpty() || socket.state() == QAbstractSocket::ConnectedState; });
    static const QRegularExpression status(QStringLiteral("status code: (\\d+)"));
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
    const auto replyEnd = [this]() -> qsizetype {
        for (qsizetype i = m_consumed; i < frames.size(); ++i) {
            const QJsonObject &frame = frames.at(i);
            if (frame.contains(QStringLiteral("error"))
                || frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("complete")).toBool())
                return i + 1;
        }
        return -1;
    };
    if (!waitUntil([&] { return replyEnd() > 0 || socket.state() != QAbstractSocket::ConnectedState; }, 10s))
        return {};
    const qsizetype end = replyEnd() > 0 ? replyEnd() : frames.size();
    const QList<QJsonObject> reply = frames.mid(m_consumed, end - m_consumed);
    m_consumed = end;
    return reply;
}

bool ChatClient::waitDisconnected()
{
    return waitUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; });
}
