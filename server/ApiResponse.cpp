/*
 * Builds ApiResponse values, each starting from status 200 with no headers. The builders set
 * status, content type and body, and withHeader adds headers to the result.
 */
#include "ApiResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

ApiResponse ApiResponse::json(const QJsonValue &value, int status)
{
    ApiResponse response;
    response.status = status;
    response.contentType = "application/json";
    // A value that is neither an array nor an object, such as a string or number, turns into an
    // empty object and is written as "{}".
    response.body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                    : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return response;
}

ApiResponse ApiResponse::error(int status, const QString &detail)
{
    return json(QJsonObject{{QStringLiteral("detail"), detail}}, status);
}

ApiResponse ApiResponse::noContent()
{
    ApiResponse response;
    response.status = 204;
    return response;
}

ApiResponse ApiResponse::html(const QString &page, int status)
{
    ApiResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = page.toUtf8();
    response.withHeader("X-Content-Type-Options", "nosniff");
    return response;
}

// The status stays at the default 200.
ApiResponse ApiResponse::bytes(const QByteArray &contentType, const QByteArray &data)
{
    ApiResponse response;
    response.contentType = contentType;
    response.body = data;
    return response;
}

ApiResponse ApiResponse::seeOther(const QString &location, const QString &page)
{
    ApiResponse response = html(page, 303);
    response.withHeader("Location", location.toUtf8());
    return response;
}

ApiResponse ApiResponse::dropped()
{
    ApiResponse response;
    response.dropConnection = true;
    return response;
}

// Appends rather than replaces, so a name added twice is sent twice. It returns the response
// itself, so calls can be chained.
ApiResponse &ApiResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

bool ApiResponse::answersWithBody(QByteArrayView method)
{
    // The comparison is exact, so only "HEAD" in upper case drops the body.
    return method != "HEAD";
}
