#pragma once

#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>

namespace assetkit {

// Visits the pixels of a width x height grid whose centres (x + 0.5, y + 0.5)
// lie inside the screen-space triangle a, b, c (either winding), passing the
// barycentric weights of a, b and c at that centre: visit(x, y, w0, w1, w2).
// A triangle without area visits nothing. The generators' software renderers
// share it, so their pictures agree on which pixels a triangle covers.
template <typename Visit>
void rasterizeTriangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, int width, int height, Visit &&visit)
{
    const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::abs(area) < 1e-9f)
        return;
    const int minX = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
    const int maxX = std::min(width - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
    const int minY = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
    const int maxY = std::min(height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            const glm::vec2 p(float(x) + 0.5f, float(y) + 0.5f);
            const float w0 = ((b.x - p.x) * (c.y - p.y) - (b.y - p.y) * (c.x - p.x)) / area;
            const float w1 = ((c.x - p.x) * (a.y - p.y) - (c.y - p.y) * (a.x - p.x)) / area;
            const float w2 = 1.0f - w0 - w1;
            if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f)
                continue;
            visit(x, y, w0, w1, w2);
        }
    }
}

} // namespace assetkit
