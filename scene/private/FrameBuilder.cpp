/*
 * Builds a fresh RenderFrame from a scene by visiting the root and then its descendants. Each
 * node's geometry elements become draws that carry the presentation world transform, material,
 * morphed vertices and an offset into one joint array shared by the whole frame. Ambient and
 * directional lights are gathered along the way. The first camera met is kept as a fallback for a
 * point of view that has no camera.
 */
#include "FrameBuilder.h"

#include "scene/Geometry.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/Skin.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace {
// Directional lights past the third one visited are dropped.
constexpr std::size_t maxDirectionalLights = 3;

void addNode(RenderFrame &frame, const SceneNode &node, std::vector<glm::mat4> &scratch)
{
    const std::shared_ptr<Geometry> &geometry = node.geometry();
    if (!geometry)
        return;
    const glm::mat4 &world = node.presentationWorldTransform();
    // A negative offset means this node's joint matrices are not in the frame yet; they are
    // computed once, on the first skinned element, and later skinned elements reuse them. Example:
    // with 40 matrices already in the frame and a 20-joint skin, every skinned draw of this node
    // gets offset 40 and count 20.
    int jointOffset = -1;
    int jointCount = 0;
    const auto &elements = geometry->elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::shared_ptr<const GeometryElement> &element = elements[i];
        // An element without indices produces no draw and adds nothing to the scene bounds.
        if (element->indices.empty())
            continue;
        RenderFrame::Draw draw;
        draw.element = element;
        if (const auto &morpher = node.morpher()) {
            draw.morphed = morpher->morphedVertices(*geometry, i);
            // When the morpher returns nothing for this element, the version stays 0 and the key
            // stays null.
            draw.morphVersion = draw.morphed ? draw.morphed->version : 0;
            draw.morphKey = draw.morphed ? morpher.get() : nullptr;
        }
        const bool skinned = node.skin() && element->isSkinned();
        if (skinned) {
            if (jointOffset < 0) {
                node.skin()->jointMatrices(node, scratch);
                jointOffset = int(frame.joints.size());
                jointCount = int(scratch.size());
                frame.joints.insert(frame.joints.end(), scratch.begin(), scratch.end());
            }
            draw.jointOffset = jointOffset;
            draw.jointCount = jointCount;
        }
        draw.model = world;
        if (const auto material = geometry->materialForElement(i))
            draw.material = *material;
        draw.castsShadow = node.castsShadow();
        // For skinned draws, scratch still holds this node's matrices, because it is refilled only
        // by the jointMatrices call above, and that call runs once per node.
        draw.worldBounds = skinned ? Skin::bounds(element->jointBounds, element->unweightedBounds, scratch, world)
                                   : element->bounds.transformed(world);
        // sceneBounds grows by every draw's world box, skinned boxes included.
        frame.sceneBounds.add(draw.worldBounds);
        frame.draws.push_back(std::move(draw));
    }
}

void addLight(RenderFrame &frame, const SceneNode &node, bool &hasAmbient)
{
    const Light &light = *node.light();
    if (light.type == Light::Type::ambient) {
        // Only the first ambient light visited sets the ambient term; later ones are ignored.
        if (!hasAmbient)
            frame.ambient = light.color * light.shaderFactor();
        hasAmbient = true;
        return;
    }
    if (light.type != Light::Type::directional || frame.lights.size() >= maxDirectionalLights)
        return;
    RenderFrame::DirectionalLight out;
    // Local -Z with w = 0 picks up rotation and scale but not translation; if scale collapses it
    // to zero length, the light falls back to pointing along -Z.
    const glm::vec3 direction(node.presentationWorldTransform() * glm::vec4(0, 0, -1, 0));
    out.direction = glm::length(direction) > 0.0f ? glm::normalize(direction) : glm::vec3(0, 0, -1);
    out.radiance = light.color * light.shaderFactor();
    out.castsShadow = light.castsShadow;
    out.shadowMode = light.shadowMode;
    out.shadowRadius = light.shadowRadius;
    out.shadowSampleCount = light.shadowSampleCount;
    // Shadow darkness is read from the alpha of the shadow color.
    out.shadowDarkness = light.shadowColor.a;
    // Keeps shadow maps between 64 and 4096: a request for 8192 becomes 4096 and one for 16
    // becomes 64.
    out.shadowMapSize = std::clamp(light.shadowMapSize, 64, 4096);
    frame.lights.push_back(out);
}
} // namespace

std::shared_ptr<RenderFrame> FrameBuilder::build(const Scene &scene, const std::shared_ptr<SceneNode> &pointOfView,
                                                 const QColor &background)
{
    auto frame = std::make_shared<RenderFrame>();
    frame->clearColor = glm::vec4(float(background.redF()), float(background.greenF()), float(background.blueF()),
                                  float(background.alphaF()));
    std::vector<glm::mat4> scratch;
    bool hasAmbient = false;
    std::shared_ptr<SceneNode> firstCamera;
    const auto visit = [&](const std::shared_ptr<SceneNode> &node, bool &) {
        addNode(*frame, *node, scratch);
        if (node->light())
            addLight(*frame, *node, hasAmbient);
        if (node->camera() && !firstCamera)
            firstCamera = node;
    };
    bool stop = false;
    // The root is visited on its own before enumerate runs, so its geometry, light and camera are
    // collected too; the stop flag is never read.
    visit(scene.rootNode(), stop);
    scene.rootNode()->enumerate(visit);

    // The point of view is used only if it carries a camera; otherwise the first camera in visit
    // order is used, and with neither, hasCamera stays false.
    const std::shared_ptr<SceneNode> eye = pointOfView && pointOfView->camera() ? pointOfView : firstCamera;
    if (eye) {
        frame->hasCamera = true;
        frame->camera = *eye->camera();
        frame->cameraWorld = eye->presentationWorldTransform();
    }
    return frame;
}
