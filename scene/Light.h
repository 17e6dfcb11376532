#pragma once

#include <QString>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// A light carried by a node. Directional lights shine along their node's -Z
// axis; ambient lights light everything evenly. Intensities are in the unit
// where a default light has 1000. The renderer uses the first three
// directional lights and the first ambient light it finds; omni and spot
// lights are kept (a model may bring them) but not drawn.
class Light
{
public:
    enum class Type { directional, ambient, omni, spot };
    // How shadows are combined: forward and deferred darken only what the
    // light reaches; modulated darkens the finished colour.
    enum class ShadowMode { forward, deferred, modulated };

    Type type = Type::directional;
    QString name;
    glm::vec3 color{1.0f};
    float intensity = 1000.0f;

    bool castsShadow = false;
    ShadowMode shadowMode = ShadowMode::forward;
    float shadowRadius = 3.0f;   // blur radius, in shadow-map texels
    int shadowSampleCount = 1;   // samples per lookup
    glm::vec4 shadowColor{0.0f, 0.0f, 0.0f, 0.5f}; // alpha = darkness
    int shadowMapSize = 1024;    // texels per side of the shadow map (64 to 4096)

    // The factor the shaders multiply the colour by.
    float shaderFactor() const { return intensity / 1000.0f; }
};
