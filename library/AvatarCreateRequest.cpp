#include "AvatarCreateRequest.h"

#include "core/StoredAvatar.h"
#include "platform/RecordJson.h"

AvatarCreateRequest AvatarCreateRequest::from(const StoredAvatar &avatar)
{
    return AvatarCreateRequest{avatar.avatarId, avatar.gender.rawValue()};
}

QByteArray AvatarCreateRequest::encode() const
{
    return RecordJson::compact(
        QJsonObject{{QStringLiteral("rpm_avatar_id"), rpm_avatar_id}, {QStringLiteral("gender"), gender}});
}
