#pragma once

#include "tools/assetkit/BodyProportions.h"

#include <glm/vec3.hpp>

#include <string>

// Everything that tells the two built-in avatars apart: the body build,
// colours, hair and clothes.
struct AvatarStyle
{
    enum class Hair { Bob, ShortCrop };
    enum class Bottom { Skirt, Trousers };

    std::string name;          // "feminine" or "masculine"
    std::string id;            // the avatar-service style id of the model
    assetkit::BodyProportions body;
    glm::vec3 skin, lips, blush, hair, brows, iris;
    glm::vec3 top, bottom, shoes, soles;
    Hair hairStyle = Hair::Bob;
    Bottom bottomStyle = Bottom::Skirt;
    bool freckles = false;

    static AvatarStyle feminine();
    static AvatarStyle masculine();
};
