/*
 * Serialises the request as compact JSON, inserting each member only when it has a value; with
 * none set the body is "{}".
 */
#include "ProfileUpdateRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray ProfileUpdateRequest::toJson() const
{
    QJsonObject object;
    if (name)
        object.insert(QStringLiteral("name"), *name);
    if (gender)
        object.insert(QStringLiteral("gender"), *gender);
    if (birthDate)
        object.insert(QStringLiteral("birthDate"), *birthDate);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
