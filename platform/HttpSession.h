#pragma once

#include "AppError.h"
#include "CancellationToken.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Header lists with the case-insensitive lookup HTTP asks for.
namespace HttpHeader {
QByteArray value(const HttpHeaders &headers, QByteArrayView name);
bool contains(const HttpHeaders &headers, QByteArrayView name);
void set(HttpHeaders &headers, const QByteArray &name, const QByteArray &value); // replaces
} // namespace HttpHeader

struct HttpRequest
{
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    QByteArray body;
    std::chrono::milliseconds timeout{60'000};
    // Requests that carry credentials follow redirects to their own origin
    // only; ManualRedirectPolicy hands a redirect back as the response.
    QNetworkRequest::RedirectPolicy redirectPolicy = QNetworkRequest::NoLessSafeRedirectPolicy;

    QByteArray header(QByteArrayView name) const { return HttpHeader::value(headers, name); }
    bool hasHeader(QByteArrayView name) const { return HttpHeader::contains(headers, name); }
    void setHeader(const QByteArray &name, const QByteArray &value) { HttpHeader::set(headers, name, value); }

    // A request with a JSON body: "Content-Type" and "Accept" are
    // "application/json".
    static HttpRequest json(const QByteArray &method, const QUrl &url, const QByteArray &body);
};

struct HttpResponse
{
    int statusCode = 0; // 0: the reply was not an HTTP response
    HttpHeaders headers;
    QByteArray body;
    QUrl url;

    bool isHttp() const { return statusCode > 0; }
    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    QByteArray header(QByteArrayView name) const { return HttpHeader::value(headers, name); }
    // The body as text, or nothing when it is not valid UTF-8.
    std::optional<QString> bodyText() const;
};

// A request that never produced a response: no connection, time-out, TLS
// failure and the like. HTTP error statuses are responses, not this. The
// description says what happened for the user ("Could not reach the
// server (Connection refused)."), with the network's own words in it.
class TransportError : public AppError
{
public:
    TransportError(QNetworkReply::NetworkError code, const QString &detail);
    QNetworkReply::NetworkError code() const { return m_code; }

private:
    QNetworkReply::NetworkError m_code;
};

// The one process-wide HTTP session. Use it from the main thread; the
// coroutine resumes there.
class HttpSession
{
public:
    static HttpSession &shared();

    // Sends the request and returns whatever status the server answered.
    // Throws TransportError when no response came, CancellationError when the
    // token was cancelled (the request is aborted).
    QCoro::Task<HttpResponse> send(HttpRequest request, CancellationToken token = {});

    QNetworkAccessManager *manager();

private:
    HttpSession() = default;
    QNetworkAccessManager *m_manager = nullptr;
};
