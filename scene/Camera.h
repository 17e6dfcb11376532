#pragma once

#include "BoundingBox.h"

#include <QString>

#include <glm/mat4x4.hpp>

#include <optional>
#include <utility>

class SceneNode;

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

    // The desktop avatar's framing, for a node that carries a camera:
    // orthographic with half the visible height equal to the box's height
    // (the box spans the middle half of the view), depth range 0.01 to 100
    // without automatic adjustment, the node 5 units in front of the box's
    // centre and turned to look at it. Does nothing without a camera.
    static void frameOrthographically(SceneNode &cameraNode, const BoundingBox &box);

    bool operator==(const Camera &) const = default;
};
