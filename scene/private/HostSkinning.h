#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

struct GeometryElement;

// Skinning on the CPU, with the vertex shader's arithmetic: a software
// renderer shades every vertex once per pass, so vertices skinned here once
// per frame spare it the skinning in the shadow pass and again in the main
// pass.
class HostSkinning
{
public:
    // Writes world-space positions, normals (by the cofactor of each
    // vertex's blended matrix, unnormalised like the shader's) and, when
    // `tangents` is set, tangents of the listed vertices (all of them when
    // the list is empty) to the same indices of the outputs. `positions` and
    // `normals` are the element's own or a morph result; `normals` may be
    // empty (then nothing is written to `normalsOut`). Joints beyond
    // `jointCount` do not pull; a vertex that follows no joint
    // (GeometryElement::followsJoints) follows `model`.
    static void skin(const GeometryElement &element, const std::vector<glm::vec3> &positions,
                     const std::vector<glm::vec3> &normals, const glm::mat4 *jointMatrices, int jointCount,
                     const glm::mat4 &model, const std::vector<std::uint32_t> &vertices, glm::vec3 *positionsOut,
                     glm::vec3 *normalsOut, glm::vec4 *tangentsOut);
};
