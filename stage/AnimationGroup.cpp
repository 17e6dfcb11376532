#include "AnimationGroup.h"

#include "platform/JsonReader.h"

#include <QJsonArray>

std::optional<AnimationVariant> AnimationGroup::variant(AvatarGender gender) const
{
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
    if (!parsed)
        throw DecodingError(
            QStringLiteral("Unknown category \"%1\" for key \"%2\"").arg(category, json.pathOf(u"category")));
    group.category = *parsed;
    const QJsonValue variants = json.json().value(u"variants");
    if (!variants.isArray())
        throw DecodingError(QStringLiteral("Expected an array for key \"%1\"").arg(json.pathOf(u"variants")));
    const QJsonArray list = variants.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString path = json.pathOf(u"variants") + QStringLiteral("[%1]").arg(i);
        if (!list[i].isObject())
            throw DecodingError(QStringLiteral("Expected an object for key \"%1\"").arg(path));
        group.variants.append(AnimationVariant::fromJson(JsonReader(list[i].toObject(), path)));
    }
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
    if (tags)
        json.insert(QStringLiteral("tags"), QJsonArray::fromStringList(*tags));
    return json;
}
