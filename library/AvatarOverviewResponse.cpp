/*
 * Decodes "/avatars/overview" entries and exposes their optional parts to QML as QVariants.
 */
#include "AvatarOverviewResponse.h"

#include "platform/RecordJson.h"

QVariant AvatarOverviewResponse::personaSummaryValue() const
{
    // An absent summary gives an empty QVariant.
    return persona_summary ? QVariant::fromValue(*persona_summary) : QVariant();
}

QVariant AvatarOverviewResponse::relationshipValue() const
{
    return relationship ? QVariant::fromValue(*relationship) : QVariant();
}

AvatarOverviewResponse AvatarOverviewResponse::decode(const JsonReader &json)
{
    AvatarOverviewResponse entry;
    // The avatar object is required; a missing persona summary or relationship leaves its optional
    // empty.
    entry.avatar = AvatarResponse::decode(json.object(u"avatar"));
    if (const auto summary = json.optionalObject(u"persona_summary"))
        entry.persona_summary = AvatarPersonaSummaryResponse::decode(*summary);
    if (const auto state = json.optionalObject(u"relationship"))
        entry.relationship = RelationshipStateResponse::decode(*state);
    return entry;
}

QList<AvatarOverviewResponse> AvatarOverviewResponse::decodeList(const QByteArray &json)
{
    // Decodes a JSON array, one entry per element, through decode.
    return RecordJson::decodeArray<AvatarOverviewResponse>(json, &AvatarOverviewResponse::decode);
}
