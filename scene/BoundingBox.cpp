/*
 * Grows an axis-aligned box point by point and re-bounds it after a matrix transform. An empty box
 * is skipped when merged and stays empty when transformed.
 */
#include "BoundingBox.h"

#include <glm/common.hpp>

void BoundingBox::add(const glm::vec3 &point)
{
    min = glm::min(min, point);
    max = glm::max(max, point);
}

void BoundingBox::add(const BoundingBox &other)
{
    if (other.isEmpty())
        return;
    add(other.min);
    add(other.max);
}

BoundingBox BoundingBox::transformed(const glm::mat4 &m) const
{
    BoundingBox result;
    if (isEmpty())
        return result;
    // Bits 0, 1 and 2 of corner choose max over min on x, y and z, so all eight corners are
    // visited.
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 p((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y,
                          (corner & 4) ? max.z : min.z);
        result.add(glm::vec3(m * glm::vec4(p, 1.0f)));
    }
    return result;
}
