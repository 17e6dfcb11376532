#pragma once

#include <QString>

#include <glm/mat4x4.hpp>

#include <optional>
#include <utility>

// A camera carried by a node; it looks along its node's -Z axis with +Y up.
class Camera
{
public:
    QString name;
    bool usesOrthographicProjection = false;
    // Half the visible height, in scene units.
    double orthographicScale = 1.0;
    // Vertical field of view, in degrees.
    double fieldOfView = 60.0;
    double zNear = 1.0;
    double zFar = 100.0;
    // When on, the renderer fits zNear and zFar to what it draws.
    bool automaticallyAdjustsZRange = false;

    // For a viewport of the given width / height. depthRange (nearest and
    // farthest distance of the scene in front of the camera) replaces zNear
    // and zFar when automaticallyAdjustsZRange is on.
    glm::mat4 projectionMatrix(float aspect, std::optional<std::pair<float, float>> depthRange = {}) const;
};
