/*
 * Builds the camera's projection matrix, optionally fitting the depth planes to a given range. It
 * also sets up a camera node to view a box orthographically from the front.
 */
#include "Camera.h"

#include "SceneNode.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>

glm::mat4 Camera::projectionMatrix(float aspect, std::optional<std::pair<float, float>> depthRange) const
{
    auto nearPlane = float(zNear);
    auto farPlane = float(zFar);
    if (automaticallyAdjustsZRange && depthRange) {
        // The depth range is padded by 5% each way, and near is kept between 0.05% and 50% of far.
        // With depth 1 to 10, the planes become 0.95 and 10.5.
        farPlane = std::max(depthRange->second * 1.05f, 0.02f);
        nearPlane = std::clamp(depthRange->first * 0.95f, farPlane * 0.0005f, farPlane * 0.5f);
    }
    if (farPlane <= nearPlane)
        farPlane = nearPlane + 1.0f;
    aspect = aspect > 0.0f ? aspect : 1.0f;
    if (usesOrthographicProjection) {
        // A zero-height model (an empty scene) still gives a usable matrix.
        const float halfHeight = std::max(float(orthographicScale), 1e-4f);
        const float halfWidth = halfHeight * aspect;
        return glm::ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane);
    }
    return glm::perspective(glm::radians(std::clamp(float(fieldOfView), 0.01f, 179.0f)), aspect, nearPlane, farPlane);
}

void Camera::frameOrthographically(SceneNode &cameraNode, const BoundingBox &box)
{
    const std::shared_ptr<Camera> &camera = cameraNode.camera();
    if (!camera)
        return;
    camera->usesOrthographicProjection = true;
    camera->automaticallyAdjustsZRange = false;
    camera->zNear = 0.01;
    camera->zFar = 100.0;
    // projectionMatrix treats orthographicScale as the half height, so giving it the box's full
    // height makes the box fill about half of the view's height.
    camera->orthographicScale = box.isEmpty() ? 0.0 : double(box.size().y);
    const glm::vec3 center = box.isEmpty() ? glm::vec3(0.0f) : box.center();
    cameraNode.setPosition(center + glm::vec3(0.0f, 0.0f, 5.0f));
    cameraNode.lookAt(center);
}
