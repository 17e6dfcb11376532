/*
 * Turns HttpRequest values into QNetworkAccessManager calls and their replies into HttpResponse
 * values. send() builds a QNetworkRequest from the request's headers, timeout and redirect policy.
 * It ties the token's cancel to aborting the reply and awaits the reply, then returns status,
 * headers and body or throws TransportError or CancellationError. Header lists stay ordered pairs,
 * looked up without regard to case.
 */
#include "HttpSession.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <QCoro/QCoroNetworkReply>

namespace HttpHeader {
QByteArray value(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool contains(const HttpHeaders &headers, QByteArrayView name)
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto &header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

void set(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    // Every existing spelling of the name is removed, so "content-type" and "Content-Type" never
    // both remain; the new pair goes last.
    headers.removeIf([&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}
} // namespace HttpHeader

HttpRequest HttpRequest::json(const QByteArray &method, const QUrl &url, const QByteArray &body)
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Accept", "application/json");
    return request;
}

std::optional<QString> HttpResponse::bodyText() const
{
    // Stateless makes an incomplete sequence at the end count as an error instead of being held
    // back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace {
QString transportFailure(QNetworkReply::NetworkError code, const QString &detail)
{
    // Connection-level failures share one wording, with the network's detail added through
    // withReason; any unlisted code keeps Qt's own error text.
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return AppError::withReason(QStringLiteral("Could not reach the server"), detail);
    case QNetworkReply::OperationCanceledError: // the request's time-out; a cancelled token never gets here
        return QStringLiteral("The server did not answer in time.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection before its answer was complete.");
    case QNetworkReply::SslHandshakeFailedError:
        return AppError::withReason(QStringLiteral("Could not make a secure connection to the server"), detail);
    default:
        return detail;
    }
}
} // namespace

TransportError::TransportError(QNetworkReply::NetworkError code, const QString &detail)
    : AppError(transportFailure(code, detail))
    , m_code(code)
{
}

HttpSession &HttpSession::shared()
{
    static HttpSession session;
    return session;
}

QNetworkAccessManager *HttpSession::manager()
{
    // Parented to the application so that it is gone before Qt shuts down.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QCoro::Task<HttpResponse> HttpSession::send(HttpRequest request, CancellationToken token)
{
    token.throwIfCancelled();
    QNetworkRequest networkRequest(request.url);
    // The transfer timeout aborts the reply when no data moves for that long, and that arrives as
    // OperationCanceledError.
    networkRequest.setTransferTimeout(int(request.timeout.count()));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.redirectPolicy);
    for (const auto &[name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);

    // Only a GET without a body uses get(); any other method, or a GET that carries a body, goes
    // through sendCustomRequest with the method as given.
    QNetworkReply *reply = request.body.isEmpty() && request.method == "GET"
        ? manager()->get(networkRequest)
        : manager()->sendCustomRequest(networkRequest, request.method, request.body);
    // deleteLater rather than delete, because the coroutine resumes from the reply's own finished
    // signal; the reply is released on every exit, throws included.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply, [](QNetworkReply *r) { r->deleteLater(); });
    // With the reply as context, the connection ends when the reply does; abort() finishes the
    // reply, which resumes the await below.
    auto abortOnCancel = token.onCancelled(reply, [reply] { reply->abort(); });

    co_await reply;
    QObject::disconnect(abortOnCancel);
    // A cancel during the await aborts the reply; checking here turns that into CancellationError
    // before its OperationCanceledError could be read as a time-out.
    token.throwIfCancelled();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP response was parsed: a network error is thrown, while a reply with
    // no error comes back with status 0.
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            throw TransportError(reply->error(), reply->errorString());
        co_return HttpResponse{0, {}, reply->readAll(), reply->url()};
    }
    HttpResponse response;
    response.statusCode = status.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    response.url = reply->url();
    co_return response;
}
