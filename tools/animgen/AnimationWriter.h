#pragma once

#include "tools/animgen/Clip.h"
#include "tools/assetkit/Skeleton.h"

#include <cstdint>
#include <vector>

// Writes a clip as a GLB file: the node "Armature" with the avatar's bones,
// and one animation of rotation channels (plus the hips' translation)
// sampled at 30 frames a second with linear interpolation.
class AnimationWriter
{
public:
    static constexpr int framesPerSecond = 30;

    static std::vector<std::uint8_t> glb(const Clip &clip, const assetkit::Skeleton &skeleton);
};
