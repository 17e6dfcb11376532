#pragma once

#include <QHash>
#include <QString>

#include <algorithm>

// Blend-shape target name to weight (0 to 1 once written to a face).
using BlendShapeWeights = QHash<QString, float>;

// A weight as a face takes it: clamped to 0..1.
inline float clampWeight(float weight)
{
    return std::min(std::max(weight, 0.0f), 1.0f);
}
