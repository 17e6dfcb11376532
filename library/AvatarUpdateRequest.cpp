/*
 * Encodes only the fields that are set into a compact JSON object, so an all-empty request sends
 * an object with no members.
 */
#include "AvatarUpdateRequest.h"

#include "platform/RecordJson.h"

QByteArray AvatarUpdateRequest::encode() const
{
    QJsonObject object;
    if (gender)
        object.insert(QStringLiteral("gender"), *gender);
    if (is_active)
        object.insert(QStringLiteral("is_active"), *is_active);
    if (name)
        object.insert(QStringLiteral("name"), *name);
    return RecordJson::compact(object);
}
