/*
 * Chooses a group's variant for a body type and converts groups to and from catalogue JSON.
 */
#include "AnimationGroup.h"

#include "platform/JsonReader.h"

#include <QJsonArray>

std::optional<AnimationVariant> AnimationGroup::variant(AvatarGender gender) const
{
    // An exact gender wins over universal even when a universal variant comes first: with variants
    // [universal, female], female gets the female variant and male gets the universal one.
    for (const AnimationVariant &candidate : variants) {
        if (candidate.gender == gender)
            return candidate;
    }
    for (const AnimationVariant &candidate : variants) {
        if (candidate.gender == AvatarGender::universal)
            return candidate;
    }
    return std::nullopt;
}

AnimationGroup AnimationGroup::fromJson(const JsonReader &json)
{
    AnimationGroup group;
    group.id = json.string(u"id");
    const QString category = json.string(u"category");
    const auto parsed = AnimationCategory::fromRawValue(category);
    // The category text must match a raw value exactly, and the error names the JSON path of the
    // offending key.
    if (!parsed)
        throw DecodingError(
            QStringLiteral("Unknown category \"%1\" for key \"%2\"").arg(category, json.pathOf(u"category")));
    group.category = *parsed;
    for (const JsonReader &variant : json.objects(u"variants"))
        group.variants.append(AnimationVariant::fromJson(variant));
    // Absent tags stay nullopt, so hasTag is false for every tag.
    group.tags = json.optionalStringList(u"tags");
    return group;
}

QJsonObject AnimationGroup::toJson() const
{
    QJsonArray variantList;
    for (const AnimationVariant &variant : variants)
        variantList.append(variant.toJson());
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("category"), category.rawValue()},
                     {QStringLiteral("variants"), variantList}};
    // Tags are written only when present, so a group decoded without tags encodes without a tags
    // key.
    if (tags)
        json.insert(QStringLiteral("tags"), QJsonArray::fromStringList(*tags));
    return json;
}
