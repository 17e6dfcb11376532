#pragma once

#include "BoundingBox.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <glm/gtc/type_precision.hpp>

#include <cstdint>
#include <vector>

// One drawable part of a geometry (a glTF primitive): triangle lists with
// their vertex attributes and morph targets. Built once by the loader or a
// factory and then shared read-only, also with the render thread.
struct GeometryElement
{
    // The vertices one morph target moves, with their deltas (glTF targets
    // are offsets from the base shape). Only vertices that move are kept.
    struct MorphTarget
    {
        std::vector<std::uint32_t> indices;
        std::vector<glm::vec3> positionDeltas;
        std::vector<glm::vec3> normalDeltas; // empty, or one per index
    };

    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;          // one per vertex
    std::vector<glm::vec2> texCoords;        // empty or one per vertex
    std::vector<glm::vec4> tangents;         // empty or one per vertex (w = handedness)
    std::vector<glm::u16vec4> joints;        // empty or one per vertex: indices into the skin's joints
    std::vector<glm::vec4> jointWeights;     // one per vertex when joints is set
    std::vector<std::uint32_t> indices;      // triangle list
    std::vector<MorphTarget> morphTargets;
    BoundingBox bounds;                      // of the base positions (bind pose)
    // Per joint index, the box of the base positions that joint pulls (empty
    // boxes for joints that pull none); empty when not skinned. A skinned
    // vertex lies within the boxes of its joints moved by their skinning
    // matrices, so these give the element's box in any pose.
    std::vector<BoundingBox> jointBounds;
    // When skinned, the box of the base positions that follow no joint:
    // drawn where the node's own transform puts them, as if not skinned.
    BoundingBox unweightedBounds;

    std::size_t vertexCount() const { return positions.size(); }
    bool isSkinned() const { return !joints.empty() && joints.size() == positions.size(); }
    // Whether a skinned vertex with these weights follows its joints: they
    // sum above 0 (summed as the shader and the CPU skinning sum them).
    static bool followsJoints(const glm::vec4 &weights) { return weights.x + weights.y + weights.z + weights.w > 0.0f; }

    // Sets bounds (and jointBounds and unweightedBounds, when skinned) from
    // positions.
    void computeBounds();
    // The same boxes for other places of these vertices (a morph of them).
    void boundsOf(const std::vector<glm::vec3> &places, BoundingBox &box, std::vector<BoundingBox> &jointBoxes,
                  BoundingBox &unweightedBox) const;
    // Sets normals from the triangles: each vertex gets the area-weighted
    // average of the faces around it.
    void computeSmoothNormals();
};
