#pragma once

#include "scene/AnimationClip.h"

#include <memory>

class PosedAvatar;

// The moment of a clip that shows its motion best. The clips start from the
// standing pose; of the clip's frames (framesPerSecond), the one whose
// outline, as the preview sees it and centred on the figure, covers the most
// ground the first frame's outline does not, or leaves the most of it, is
// the most telling. The outlines are coarse grids of the pose's vertices, so
// that a figure turned half way round, which looks as it did, counts as
// little changed. The earliest of equal frames; 0 for a clip without length.
class KeyMoment
{
public:
    static constexpr double framesPerSecond = 30.0;

    static double find(PosedAvatar &avatar, const std::shared_ptr<const AnimationClip> &clip);
};
