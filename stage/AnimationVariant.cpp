/*
 * Converts an animation variant between its JSON form and the struct. fromJson reads each key and
 * rejects an unknown gender; toJson writes the keys back, adding tags only when present.
 */
#include "AnimationVariant.h"

#include "platform/JsonReader.h"

AnimationVariant AnimationVariant::fromJson(const JsonReader &json)
{
    AnimationVariant variant;
    variant.filename = json.string(u"filename");
    const QString gender = json.string(u"gender");
    const auto parsed = AvatarGender::fromRawValue(gender);
    // An unrecognised gender stops decoding, and the message names both the text and the key's
    // path.
    if (!parsed)
        throw DecodingError(QStringLiteral("Unknown gender \"%1\" for key \"%2\"").arg(gender, json.pathOf(u"gender")));
    variant.gender = *parsed;
    variant.tags = json.optionalStringList(u"tags");
    // A missing repeatCount becomes -1, which the struct treats as repeating for ever, and the
    // value is narrowed to float.
    variant.repeatCountRaw = float(json.optionalNumber(u"repeatCount").value_or(-1.0));
    variant.speedRaw = json.optionalNumber(u"speed").value_or(1.0);
    return variant;
}

QJsonObject AnimationVariant::toJson() const
{
    QJsonObject json{{QStringLiteral("filename"), filename},
                     {QStringLiteral("gender"), gender.rawValue()},
                     {QStringLiteral("repeatCount"), double(repeatCountRaw)},
                     {QStringLiteral("speed"), speedRaw}};
    if (tags)
        json.insert(QStringLiteral("tags"), QJsonArray::fromStringList(*tags));
    return json;
}
