#pragma once

#include "core/AvatarGender.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class JsonReader;

// One file of an animation group, for one body type. A negative
// repeatCountRaw means the file repeats for ever.
struct AnimationVariant
{
    QString filename; // base name without extension
    AvatarGender gender;
    std::optional<QStringList> tags;
    float repeatCountRaw = -1.0f;
    double speedRaw = 1.0;

    // Throws DecodingError on a missing required key, a wrong type or an
    // unknown gender.
    static AnimationVariant fromJson(const JsonReader &json);
    QJsonObject toJson() const;

    bool operator==(const AnimationVariant &) const = default;
};
