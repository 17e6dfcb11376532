/*
 * Converts a favourite to and from its stored JSON object and hashes it so it can live in a QSet.
 */
#include "FavoriteAnimationIdentifier.h"

#include "platform/JsonReader.h"

#include <QHashFunctions>

QJsonObject FavoriteAnimationIdentifier::toJson() const
{
    return QJsonObject{{QStringLiteral("groupId"), groupId}, {QStringLiteral("category"), category.rawValue()}};
}

FavoriteAnimationIdentifier FavoriteAnimationIdentifier::fromJson(const JsonReader &json)
{
    FavoriteAnimationIdentifier identifier;
    identifier.groupId = json.string(u"groupId");
    const QString category = json.string(u"category");
    // The category goes through its raw value, so a name this build does not know is an error
    // rather than a default.
    const auto parsed = AnimationCategory::fromRawValue(category);
    if (!parsed)
        throw DecodingError(QStringLiteral("Invalid AnimationCategory value: ") + category);
    identifier.category = *parsed;
    return identifier;
}

// Hashes the same two fields operator== compares, with the category by its raw value.
size_t qHash(const FavoriteAnimationIdentifier &identifier, size_t seed) noexcept
{
    return qHashMulti(seed, identifier.groupId, identifier.category.rawValue());
}
