/*
 * Reads a request body as JSON or as a form, and reads query items. Bad input is thrown as an
 * HttpError of status 400, not returned.
 */
#include "ApiRequest.h"

#include "HttpError.h"

#include <QJsonDocument>
#include <QJsonParseError>

QJsonObject ApiRequest::jsonObject() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // The 400's text carries the parser's own message.
    if (error.error != QJsonParseError::NoError)
        throw HttpError::badRequest(QStringLiteral("Malformed JSON body: %1").arg(error.errorString()));
    if (!document.isObject())
        throw HttpError::badRequest(QStringLiteral("The body must be a JSON object"));
    return document.object();
}

QUrlQuery ApiRequest::form() const
{
    // A form sends a space as "+" (and a plus as "%2B"), where a URL query
    // keeps "+" as it is.
    QByteArray query = body;
    // For example "a+b%2B" becomes "a%20b%2B", which decodes FullyDecoded to "a b+".
    query.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(query));
}

std::optional<QString> ApiRequest::queryValue(const QString &name) const
{
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// With bounds 1 to 100, "abc" or "0" throws, and a missing item returns fallback without checking
// it against the bounds.
qint64 ApiRequest::queryInteger(const QString &name, qint64 fallback, qint64 minimum, qint64 maximum) const
{
    const auto text = queryValue(name);
    if (!text)
        return fallback;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (!ok || value < minimum || value > maximum)
        throw HttpError::badRequest(
            QStringLiteral("Query item %1 must be an integer from %2 to %3").arg(name).arg(minimum).arg(maximum));
    return value;
}
