/*
 * Turns one entry object of the emotion file into a FacialEmotionData, member by member, using
 * small readers that return nothing when a member is absent or of the wrong type. Only displayName
 * and icon are required; every other member falls back to the struct's defaults. Animation members
 * are read only for entries marked animated.
 */
#include "FacialEmotionData.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

// Narrows each number to float; any JSON number passes isDouble, whole ones included.
BlendShapeWeights convertBlendShapeValues(const QJsonObject &object)
{
    BlendShapeWeights weights;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isDouble())
            weights.insert(it.key(), float(it.value().toDouble()));
    }
    return weights;
}

namespace {
std::optional<double> number(const QJsonObject &entry, QStringView key)
{
    const QJsonValue value = entry.value(key);
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// One non-string item discards the whole list: ["calm", 1] gives no tags at all.
std::optional<QStringList> stringList(const QJsonObject &entry, QStringView key)
{
    const QJsonValue value = entry.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

// A non-object step discards every step; inside a step, non-number weights are dropped one by one.
std::optional<QList<BlendShapeWeights>> steps(const QJsonObject &entry)
{
    const QJsonValue value = entry.value(u"animationSteps");
    if (!value.isArray())
        return std::nullopt;
    QList<BlendShapeWeights> list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isObject())
            return std::nullopt;
        list.append(convertBlendShapeValues(item.toObject()));
    }
    return list;
}
} // namespace

std::optional<FacialEmotionData> FacialEmotionData::fromJson(const QString &id, const QJsonObject &entry)
{
    const QJsonValue displayName = entry.value(u"displayName");
    const QJsonValue icon = entry.value(u"icon");
    if (!displayName.isString() || !icon.isString())
        return std::nullopt;

    FacialEmotionData data;
    data.id = id;
    data.displayName = displayName.toString();
    data.icon = icon.toString();
    // Anything but a JSON boolean, such as the string "true", counts as false.
    data.isAnimated = entry.value(u"isAnimated").toBool(false);
    if (const QJsonValue mode = entry.value(u"animationMode"); mode.isString())
        data.animationMode = mode.toString();
    data.animationFrequency = number(entry, u"animationFrequency");
    if (const auto noise = number(entry, u"animationNoise"))
        data.animationNoise = float(*noise);
    if (const auto asymmetry = number(entry, u"animationAsymmetry"))
        data.animationAsymmetry = float(*asymmetry);
    data.tags = stringList(entry, u"tags");
    // For a non-animated entry the steps stay absent, and duration and repeat count keep 1.0 and
    // -1.
    if (data.isAnimated) {
        data.animationSteps = steps(entry);
        data.animationDuration = number(entry, u"animationDuration").value_or(1.0);
        const auto repeat = number(entry, u"animationRepeatCount");
        // Only a whole number within int range is taken: 3 gives 3, while 2.5 or 1e12 leaves -1,
        // which repeats for ever.
        if (repeat && std::trunc(*repeat) == *repeat && std::abs(*repeat) <= std::numeric_limits<int>::max())
            data.animationRepeatCount = int(*repeat);
    }
    if (const QJsonValue shapes = entry.value(u"blendShapes"); shapes.isObject())
        data.blendShapes = convertBlendShapeValues(shapes.toObject());
    return data;
}
