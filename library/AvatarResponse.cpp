/*
 * Decodes backend avatar records from a JSON reader, from raw bytes, or from an array of them.
 */
#include "AvatarResponse.h"

#include "platform/RecordJson.h"

AvatarResponse AvatarResponse::decode(const JsonReader &json)
{
    AvatarResponse avatar;
    // Every field but name is required; is_active is read through RecordJson::boolean.
    avatar.id = json.integer(u"id");
    avatar.user_id = json.string(u"user_id");
    avatar.rpm_avatar_id = json.string(u"rpm_avatar_id");
    avatar.gender = json.string(u"gender");
    avatar.is_active = RecordJson::boolean(json, u"is_active");
    avatar.created_at = json.string(u"created_at");
    avatar.updated_at = json.string(u"updated_at");
    avatar.name = json.optionalString(u"name");
    return avatar;
}

AvatarResponse AvatarResponse::decode(const QByteArray &json)
{
    return decode(JsonReader::parse(json));
}

QList<AvatarResponse> AvatarResponse::decodeList(const QByteArray &json)
{
    // The lambda selects the JsonReader overload, since decode is overloaded and a bare member
    // pointer would be ambiguous.
    return RecordJson::decodeArray<AvatarResponse>(json, [](const JsonReader &item) { return decode(item); });
}
