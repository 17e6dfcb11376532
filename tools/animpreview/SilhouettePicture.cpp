/*
 * Draws a posed surface as a black silhouette with smooth edges. The indexed vertices are
 * projected with the preview view and fitted so the larger side spans the picture inside the
 * margin. Every triangle marks a coverage buffer supersample times finer on each side. Each
 * pixel's alpha is then the covered share of its block.
 */
#include "tools/animpreview/SilhouettePicture.h"

#include "tools/animpreview/PreviewView.h"
#include "tools/assetkit/TriangleRaster.h"

#include <glm/common.hpp>

#include <algorithm>
#include <limits>

assetkit::Image SilhouettePicture::render(const PosedAvatar::Surface &surface)
{
    assetkit::Image picture(size, size);
    if (surface.indices.empty())
        return picture;

    std::vector<glm::vec2> flat(surface.positions.size());
    glm::vec2 low(std::numeric_limits<float>::max());
    glm::vec2 high(std::numeric_limits<float>::lowest());
    // Only vertices that triangles use are projected and bounded. Unused positions stay at zero
    // and never reach the rasteriser.
    for (const std::uint32_t index : surface.indices) {
        flat[index] = PreviewView::project(surface.positions[index]);
        low = glm::min(low, flat[index]);
        high = glm::max(high, flat[index]);
    }

    // The larger side spans the picture inside the margin; y turns downwards.
    const int buffer = size * supersample;
    const glm::vec2 extent = high - low;
    // The larger extent decides the scale, so a figure 2 m tall and 1 m wide spans the inner
    // height. The 1e-6 floor avoids dividing by zero for a flat surface.
    const float scale = float((size - 2 * margin) * supersample) / std::max({extent.x, extent.y, 1e-6f});
    const glm::vec2 centre = (low + high) * 0.5f;
    for (glm::vec2 &point : flat)
        point = glm::vec2(float(buffer) * 0.5f + (point.x - centre.x) * scale,
                          float(buffer) * 0.5f - (point.y - centre.y) * scale);

    std::vector<std::uint8_t> covered(std::size_t(buffer) * std::size_t(buffer), 0);
    // The indices are read as a triangle list. One or two leftover indices are ignored.
    for (std::size_t t = 0; t + 2 < surface.indices.size(); t += 3) {
        assetkit::rasterizeTriangle(flat[surface.indices[t]], flat[surface.indices[t + 1]],
                                    flat[surface.indices[t + 2]], buffer, buffer,
                                    [&](int x, int y, float, float, float) {
                                        // Coverage is 0 or 1, so overlapping triangles do not
                                        // count twice.
                                        covered[std::size_t(y) * std::size_t(buffer) + std::size_t(x)] = 1;
                                    });
    }

    const float samples = float(supersample * supersample);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int count = 0;
            for (int sy = 0; sy < supersample; ++sy)
                for (int sx = 0; sx < supersample; ++sx)
                    count += covered[std::size_t(y * supersample + sy) * std::size_t(buffer)
                                     + std::size_t(x * supersample + sx)];
            // Alpha is the covered fraction. With supersample 4, 12 of 16 samples give 0.75.
            picture.set(x, y, glm::vec4(0.0f, 0.0f, 0.0f, float(count) / samples));
        }
    }
    return picture;
}
