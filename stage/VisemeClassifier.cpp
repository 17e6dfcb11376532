/*
 * The first matching rule wins, so order matters: at level 0.3 with low 5, mid 3 and high 1 the
 * result is PP, while at level 0.1 the same bands give U.
 */
#include "VisemeClassifier.h"

Viseme VisemeClassifier::classify(float level, float low, float mid, float high) const
{
    if (level < silenceThreshold)
        return Viseme::sil;
    if (high > 1.4f * mid && high > low)
        return Viseme::SS;
    if (mid < low && level > 0.25f)
        return Viseme::PP;
    if (mid < low && high < mid)
        return Viseme::U;
    if (mid > low && mid > high)
        return Viseme::E;
    if (high < low)
        return Viseme::O;
    return Viseme::aa;
}
