/*
 * Derives an element's boxes and normals from its vertex data: the overall box, plus per-joint and
 * unweighted boxes when skinned, and smooth normals from the triangle faces.
 */
#include "GeometryElement.h"

#include <glm/geometric.hpp>

void GeometryElement::computeBounds()
{
    boundsOf(positions, bounds, jointBounds, unweightedBounds);
}

void GeometryElement::boundsOf(const std::vector<glm::vec3> &places, BoundingBox &box,
                               std::vector<BoundingBox> &jointBoxes, BoundingBox &unweightedBox) const
{
    box = {};
    for (const glm::vec3 &p : places)
        box.add(p);
    jointBoxes.clear();
    unweightedBox = {};
    // Joint boxes are filled only when there is one weight per given place; otherwise only the
    // overall box is set.
    if (!isSkinned() || jointWeights.size() != places.size())
        return;
    for (std::size_t v = 0; v < places.size(); ++v) {
        if (!followsJoints(jointWeights[v])) {
            unweightedBox.add(places[v]);
            continue;
        }
        // A vertex goes into the box of each joint with a positive weight, so it can lie in up to
        // four boxes. The list grows to the highest joint index seen.
        for (int k = 0; k < 4; ++k) {
            if (jointWeights[v][k] <= 0.0f)
                continue;
            const std::size_t joint = joints[v][k];
            if (joint >= jointBoxes.size())
                jointBoxes.resize(joint + 1);
            jointBoxes[joint].add(places[v]);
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
        // The cross product's length is twice the triangle's area, so summing it weights larger
        // faces more.
        const glm::vec3 n = glm::cross(b - a, c - a);
        for (std::size_t k = 0; k < 3; ++k)
            normals[indices[i + k]] += n;
    }
    for (glm::vec3 &n : normals)
        n = glm::length(n) > 0.0f ? glm::normalize(n) : glm::vec3(0, 1, 0);
}
