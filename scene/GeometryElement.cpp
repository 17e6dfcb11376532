#include "GeometryElement.h"

#include <glm/geometric.hpp>

void GeometryElement::computeBounds()
{
    bounds = {};
    for (const glm::vec3 &p : positions)
        bounds.add(p);
    jointBounds.clear();
    if (!isSkinned() || jointWeights.size() != positions.size())
        return;
    for (std::size_t v = 0; v < positions.size(); ++v) {
        for (int k = 0; k < 4; ++k) {
            if (jointWeights[v][k] <= 0.0f)
                continue;
            const std::size_t joint = joints[v][k];
            if (joint >= jointBounds.size())
                jointBounds.resize(joint + 1);
            jointBounds[joint].add(positions[v]);
        }
    }
}

void GeometryElement::computeSmoothNormals()
{
    normals.assign(positions.size(), glm::vec3(0.0f));
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const glm::vec3 &a = positions[indices[i]];
        const glm::vec3 &b = positions[indices[i + 1]];
        const glm::vec3 &c = positions[indices[i + 2]];
        const glm::vec3 n = glm::cross(b - a, c - a);
        for (std::size_t k = 0; k < 3; ++k)
            normals[indices[i + k]] += n;
    }
    for (glm::vec3 &n : normals)
        n = glm::length(n) > 0.0f ? glm::normalize(n) : glm::vec3(0, 1, 0);
}
