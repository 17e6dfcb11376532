#pragma once

#include "AvatarPersonaSummaryResponse.h"
#include "AvatarResponse.h"
#include "RelationshipStateResponse.h"

#include <QVariant>

// One entry of "/avatars/overview": an avatar record with its persona
// summary and relationship state, when the backend has them.
struct AvatarOverviewResponse
{
    Q_GADGET
    Q_PROPERTY(AvatarResponse avatar MEMBER avatar)
    // The summary or the state, or null.
    Q_PROPERTY(QVariant persona_summary READ personaSummaryValue)
    Q_PROPERTY(QVariant relationship READ relationshipValue)

public:
    AvatarResponse avatar;
    std::optional<AvatarPersonaSummaryResponse> persona_summary;
    std::optional<RelationshipStateResponse> relationship;

    QVariant personaSummaryValue() const;
    QVariant relationshipValue() const;

    static AvatarOverviewResponse decode(const JsonReader &json);
    static QList<AvatarOverviewResponse> decodeList(const QByteArray &json);
    bool operator==(const AvatarOverviewResponse &) const = default;
};
