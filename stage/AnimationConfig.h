#pragma once

#include "core/AvatarGender.h"

#include <QList>
#include <QString>

// One playable body animation: a file of a catalogue group. repeatCount is
// how often the file plays; positive infinity (or any negative value) means
// for ever.
struct AnimationConfig
{
    QString groupId;
    QString filename;
    float repeatCount = 1.0f;
    double speed = 1.0;
    QList<AvatarGender> availableForGenders;

    bool operator==(const AnimationConfig &) const = default;
};
