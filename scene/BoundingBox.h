#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <limits>

// An axis-aligned box in scene units. A default box is empty (min above max),
// so that the first point added defines it.
struct BoundingBox
{
    glm::vec3 min{std::numeric_limits<float>::infinity()};
    glm::vec3 max{-std::numeric_limits<float>::infinity()};

    bool isEmpty() const { return min.x > max.x; }
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }

    void add(const glm::vec3 &point);
    void add(const BoundingBox &other);

    // The box around the eight corners of this box, each transformed by m.
    BoundingBox transformed(const glm::mat4 &m) const;

    bool operator==(const BoundingBox &) const = default;
};
