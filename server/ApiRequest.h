#pragma once

#include "platform/HttpSession.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

// The signed-in caller of a route that needs one.
struct AuthContext
{
    QString userId;
    qint64 sessionId = 0;
    qint64 tokenExpiresAt = 0; // of the access token, on the token clock
    QString deviceKey;
};

// One request as the routes see it: method, path, the path's parameters,
// query, headers, body and, for signed-in routes, the caller.
struct ApiRequest
{
    QByteArray method;
    QString path;
    QUrl url;
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;
    QHash<QString, QString> params;
    AuthContext auth;
    // "http://host:port" of this server as the connection reached it (the
    // address it listens on, never the client's Host header); the base of
    // every absolute address in an answer.
    QString origin;

    QByteArray header(QByteArrayView name) const { return HttpHeader::value(headers, name); }
    QString param(const QString &name) const { return params.value(name); }

    // The body as a JSON object; 400 when it is not one.
    QJsonObject jsonObject() const;
    // The body as an HTML form sends it (application/x-www-form-urlencoded);
    // read its values FullyDecoded.
    QUrlQuery form() const;

    std::optional<QString> queryValue(const QString &name) const;
    // An integer query item; `fallback` when absent, 400 when it is not an
    // integer within [minimum, maximum].
    qint64 queryInteger(const QString &name, qint64 fallback, qint64 minimum, qint64 maximum) const;
};
