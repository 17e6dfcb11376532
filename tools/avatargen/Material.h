#pragma once

#include <glm/vec4.hpp>

#include <string>

// One glTF material of the avatar. All materials sample the avatar's texture
// atlas; plain-coloured parts point their texture coordinates at its white
// cell and take their colour from the factor.
struct Material
{
    std::string name;
    glm::vec4 baseColor{1.0f}; // sRGB, as it is written to the file
    float roughness = 0.7f;
    float metallic = 0.0f;
};
