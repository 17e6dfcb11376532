#pragma once

#include "AnimationCategory.h"
#include "AnimationVariant.h"

#include <QList>

// One animation in the user's sense (a particular dance), with a variant per
// body type. Group tags are what tag lookups match ("state_floating",
// "dialog_text", ...).
struct AnimationGroup
{
    QString id;
    AnimationCategory category;
    QList<AnimationVariant> variants;
    std::optional<QStringList> tags;

    // The first variant of exactly that gender, else the first universal
    // one, else nothing.
    std::optional<AnimationVariant> variant(AvatarGender gender) const;
    bool hasTag(const QString &tag) const { return tags && tags->contains(tag); }

    // Throws DecodingError (see AnimationVariant::fromJson; an unknown
    // category is one too).
    static AnimationGroup fromJson(const JsonReader &json);
    QJsonObject toJson() const;

    bool operator==(const AnimationGroup &) const = default;
};
