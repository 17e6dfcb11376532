#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <vector>

// Turns a signed distance field into a smooth triangle mesh: one vertex per
// grid cell that the surface crosses, moved onto the surface, and two
// triangles for every grid edge that crosses it.
class SurfaceNets
{
public:
    using Field = std::function<float(glm::vec3)>;

    struct Result
    {
        std::vector<glm::vec3> positions;
        std::vector<glm::vec3> normals; // from the field's gradient
        std::vector<std::uint32_t> indices;
    };

    // normalField, when given, supplies the normals (a field whose surface
    // agrees with `field` but that has no cut faces, so that clipped edges
    // keep the shading of the surface they belong to).
    static Result mesh(const Field &field, glm::vec3 low, glm::vec3 high, float cellSize,
                       const Field &normalField = {});

    static glm::vec3 gradient(const Field &field, glm::vec3 p, float step);
};
