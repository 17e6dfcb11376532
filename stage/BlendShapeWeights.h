#pragma once

#include <QHash>
#include <QString>

// Blend-shape target name to weight (0 to 1 once written to a face).
using BlendShapeWeights = QHash<QString, float>;
