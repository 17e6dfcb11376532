#pragma once

#include "tools/assetkit/Image.h"
#include "tools/avatargen/AvatarBuilder.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <map>
#include <string>
#include <vector>

// Pictures of an avatar drawn with the software renderer: the portrait
// thumbnail, and previews with face shapes and a pose applied.
class AvatarPicture
{
public:
    struct View
    {
        glm::vec3 eye{0.0f, 1.0f, 5.0f};
        glm::vec3 target{0.0f, 1.0f, 0.0f};
        float fieldOfView = 0.0f; // degrees; 0 draws an orthographic view
        float halfHeight = 1.0f;  // orthographic: half the visible height
    };

    static assetkit::Image render(const AvatarBuilder::Avatar &avatar, const View &view, int width, int height,
                                  const std::map<std::string, float> &shapes, const std::vector<glm::mat4> &skinning,
                                  glm::vec3 backgroundTop, glm::vec3 backgroundBottom);

    // The library thumbnail: a 512 x 512 head-and-shoulders portrait with a
    // relaxed pose and a friendly face.
    static assetkit::Image thumbnail(const AvatarBuilder::Avatar &avatar);
};
