#pragma once

#include "scene/BoundingBox.h"
#include "scene/Camera.h"
#include "scene/GeometryElement.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "scene/Morpher.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <vector>

// Everything one frame draws, copied from the scene on the main thread so
// that the renderer can work on its own thread while the scene changes.
// Vertex data and textures are shared read-only; the rest are copies.
struct RenderFrame
{
    struct Draw
    {
        std::shared_ptr<const GeometryElement> element;
        std::shared_ptr<const Morpher::MorphedVertices> morphed; // null: the element's own vertices
        const void *morphKey = nullptr; // the morpher; one GPU copy of the element per morpher
        glm::mat4 model{1.0f};          // unskinned vertices; skinned ones use their joints alone
        int jointOffset = -1;           // first joint matrix in `joints`, -1 without skinning
        int jointCount = 0;
        Material material;
        bool castsShadow = true;
        BoundingBox worldBounds;
    };

    struct DirectionalLight
    {
        glm::vec3 direction{0.0f, 0.0f, -1.0f}; // the way the light travels, world space
        glm::vec3 radiance{1.0f};               // colour x intensity factor
        bool castsShadow = false;
        Light::ShadowMode shadowMode = Light::ShadowMode::forward;
        float shadowRadius = 1.0f;
        int shadowSampleCount = 1;
        float shadowDarkness = 0.5f;
    };

    std::vector<Draw> draws;
    std::vector<glm::mat4> joints; // world-space skinning matrices (Skin::jointMatrices)
    std::vector<DirectionalLight> lights; // at most 3
    glm::vec3 ambient{0.0f};
    bool hasCamera = false;
    Camera camera;
    glm::mat4 cameraWorld{1.0f};
    BoundingBox sceneBounds; // world bounds of every draw
    glm::vec4 clearColor{0.0f}; // straight sRGB RGBA; the renderer premultiplies
};
