#pragma once

#include "BlendShapeWeights.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One emotion of "FacialEmotions.json": its name and icon, the blend-shape
// weights of the expression and, for an animated emotion, weight steps with
// the parameters of an animation mode.
struct FacialEmotionData
{
    QString id;
    QString displayName;
    QString icon;
    BlendShapeWeights blendShapes;
    bool isAnimated = false;
    std::optional<QList<BlendShapeWeights>> animationSteps;
    double animationDuration = 1.0;
    int animationRepeatCount = -1; // negative: for ever
    std::optional<QStringList> tags;
    std::optional<QString> animationMode;
    std::optional<double> animationFrequency;
    std::optional<float> animationNoise;
    std::optional<float> animationAsymmetry;

    // An animated entry with at least one step; the others play as static
    // expressions.
    bool hasAnimationSteps() const { return isAnimated && animationSteps && !animationSteps->isEmpty(); }
    bool hasTag(const QString &tag) const { return tags && tags->contains(tag); }

    // The entry object of the file, member by member; nothing when
    // "displayName" or "icon" is missing or not a string. Members of the
    // wrong type count as absent.
    static std::optional<FacialEmotionData> fromJson(const QString &id, const QJsonObject &entry);

    bool operator==(const FacialEmotionData &) const = default;
};

// The members of a JSON object whose values are numbers, as 32-bit floats;
// every other member (strings, even numeric-looking ones, booleans, arrays,
// objects, null) is left out.
BlendShapeWeights convertBlendShapeValues(const QJsonObject &object);
