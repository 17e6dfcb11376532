#pragma once

#include "scene/BoundingBox.h"
#include "scene/Camera.h"
#include "scene/GeometryElement.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "scene/Morpher.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <vector>

// Everything one frame draws, copied from the scene on the main thread so
// that the renderer can work on its own thread while the scene changes.
// Vertex data and textures are shared read-only; the rest are copies. Two
// frames that compare equal draw the same picture.
struct RenderFrame
{
    struct Draw
    {
        std::shared_ptr<const GeometryElement> element;
        std::shared_ptr<const Morpher::MorphedVertices> morphed; // null: the element's own vertices
        std::uint64_t morphVersion = 0; // of `morphed` when the frame was made
        const void *morphKey = nullptr; // the morpher; one GPU copy of the element per morpher
        glm::mat4 model{1.0f};          // unskinned vertices; skinned ones use their joints alone
        int jointOffset = -1;           // first joint matrix in `joints`, -1 without skinning
        int jointCount = 0;
        Material material;
        bool castsShadow = true;
        BoundingBox worldBounds;

        bool operator==(const Draw &) const = default;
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
        int shadowMapSize = 1024;

        bool operator==(const DirectionalLight &) const = default;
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
    // The whole view's width / height (0: the target's), and the part of it
    // the target shows, as x0, y0, x1, y1 in the view's normalised device
    // coordinates (a view partly outside its window draws only what shows).
    float viewAspect = 0.0f;
    glm::vec4 visibleArea{-1.0f, -1.0f, 1.0f, 1.0f};
    // Meshes without blend shapes may be drawn with fewer triangles as long
    // as no point moves by more than this many pixels (0: every triangle).
    float simplifyPixels = 0.0f;
    static constexpr float reducedDetailPixels = 0.5f; // what views that reduce detail ask for

    bool operator==(const RenderFrame &) const = default;
};
