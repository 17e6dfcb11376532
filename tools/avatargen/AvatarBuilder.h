#pragma once

#include "tools/assetkit/Image.h"
#include "tools/assetkit/Skeleton.h"
#include "tools/avatargen/AvatarStyle.h"
#include "tools/avatargen/Material.h"
#include "tools/avatargen/MeshData.h"

#include <vector>

// Builds one avatar: its skeleton, meshes (skin, clothes, hair, head,
// teeth, eyes), materials and texture atlas.
class AvatarBuilder
{
public:
    struct Avatar
    {
        AvatarStyle style;
        assetkit::Skeleton skeleton;
        std::vector<MeshData> meshes;
        std::vector<Material> materials;
        assetkit::Image atlas{1, 1};
    };

    static Avatar build(const AvatarStyle &style);
};
