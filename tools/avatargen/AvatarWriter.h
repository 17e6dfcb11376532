#pragma once

#include "tools/avatargen/AvatarBuilder.h"

#include <cstdint>
#include <vector>

// Writes an avatar as a GLB file in the avatar service's layout: a node
// "Armature" holding the skeleton (from "Hips") and the skinned mesh nodes,
// one skin shared by all meshes, face shapes named in each mesh's
// extras.targetNames, and one texture.
class AvatarWriter
{
public:
    static std::vector<std::uint8_t> glb(const AvatarBuilder::Avatar &avatar);
};
