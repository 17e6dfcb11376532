#pragma once

#include "AnimationCategory.h"

#include <QJsonObject>
#include <QString>

class JsonReader;

// One favourite: an animation group without its gender prefix, or an
// emotion id for the category "Emotions".
struct FavoriteAnimationIdentifier
{
    QString groupId;
    AnimationCategory category;

    // {"groupId": ..., "category": <raw value>}.
    QJsonObject toJson() const;
    // Both keys required; an unknown category throws DecodingError
    // "Invalid AnimationCategory value: <text>".
    static FavoriteAnimationIdentifier fromJson(const JsonReader &json);

    bool operator==(const FavoriteAnimationIdentifier &other) const
    {
        return groupId == other.groupId && category == other.category;
    }
};

size_t qHash(const FavoriteAnimationIdentifier &identifier, size_t seed = 0) noexcept;
