/*
 * Rasterises indexed triangles into a supersampled linear colour buffer with a depth buffer. Each
 * pixel is shaded with fixed studio lights. The usual order is setCamera, clearGradient, any
 * number of drawTriangles calls, then image, which box-filters down to the output size. Input
 * colours are treated as sRGB and converted to linear before lighting, and the averaged result is
 * tone mapped and converted back.
 */
#include "tools/avatargen/SoftwareRenderer.h"

#include "tools/assetkit/TriangleRaster.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
float toLinear(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float toSrgb(float c)
{
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

glm::vec3 toLinear(glm::vec3 c)
{
    return {toLinear(c.r), toLinear(c.g), toLinear(c.b)};
}
} // namespace

SoftwareRenderer::SoftwareRenderer(int width, int height, int supersample)
    : m_width(width), m_height(height), m_supersample(supersample), m_bufferWidth(width * supersample),
      m_bufferHeight(height * supersample),
      m_colour(std::size_t(m_bufferWidth) * std::size_t(m_bufferHeight), glm::vec3(0.0f)),
      m_depth(std::size_t(m_bufferWidth) * std::size_t(m_bufferHeight), std::numeric_limits<float>::max())
{
}

void SoftwareRenderer::setCamera(const glm::mat4 &view, const glm::mat4 &projection)
{
    m_view = view;
    m_projection = projection;
    const glm::mat4 inverse = glm::inverse(view);
    // Column 2 of the camera-to-world matrix is the camera's local +Z axis in world space. For a
    // camera looking down its -Z, this points back towards the viewer.
    m_viewDirection = glm::normalize(glm::vec3(inverse[2]));
}

void SoftwareRenderer::clearGradient(glm::vec4 top, glm::vec4 bottom)
{
    for (int y = 0; y < m_bufferHeight; ++y) {
        const float t = float(y) / float(m_bufferHeight - 1);
        // The two colours are blended in sRGB and only then linearised.
        const glm::vec3 c = toLinear(glm::vec3(top) * (1.0f - t) + glm::vec3(bottom) * t);
        for (int x = 0; x < m_bufferWidth; ++x)
            m_colour[std::size_t(y) * std::size_t(m_bufferWidth) + std::size_t(x)] = c;
    }
    // Depth resets to the float maximum so the first fragment at each pixel passes the test.
    std::fill(m_depth.begin(), m_depth.end(), std::numeric_limits<float>::max());
}

glm::vec3 SoftwareRenderer::shade(glm::vec3 n, glm::vec3 albedo, float roughness) const
{
    // A warm key from the upper left, a cool fill from the right, a rim from
    // behind and a sky/ground ambient, wrapped softly like a studio portrait.
    const glm::vec3 key = glm::normalize(glm::vec3(-0.45f, 0.75f, 0.85f));
    const glm::vec3 fill = glm::normalize(glm::vec3(0.8f, 0.15f, 0.55f));
    const glm::vec3 rim = glm::normalize(glm::vec3(0.2f, 0.6f, -1.0f));
    const glm::vec3 v = m_viewDirection;
    // This is wrapped diffuse lighting. With w = 0.25, a surface at right angles to the light
    // still gets 0.25 / 1.25 = 0.2, which softens the terminator.
    const auto wrap = [](float d, float w) { return std::max((d + w) / (1.0f + w), 0.0f); };
    const glm::vec3 sky(0.62f, 0.66f, 0.75f);
    const glm::vec3 ground(0.34f, 0.30f, 0.28f);
    // Ambient runs from the ground colour for a normal pointing straight down to the sky colour
    // for one pointing up.
    const glm::vec3 ambient = ground + (sky - ground) * (0.5f + 0.5f * n.y);
    glm::vec3 light = ambient * 0.55f + glm::vec3(1.0f, 0.95f, 0.88f) * (1.05f * wrap(glm::dot(n, key), 0.25f))
        + glm::vec3(0.70f, 0.78f, 0.95f) * (0.30f * wrap(glm::dot(n, fill), 0.2f));
    glm::vec3 colour = albedo * light;
    const float facing = std::max(glm::dot(n, v), 0.0f);
    // The rim term peaks where the normal is nearly perpendicular to the view, and only on the
    // side facing the rim light.
    colour += glm::vec3(0.9f, 0.92f, 1.0f) * (0.22f * std::pow(1.0f - facing, 3.0f) * wrap(glm::dot(n, rim), 0.6f));
    const glm::vec3 h = glm::normalize(key + v);
    // The Blinn-Phong exponent comes from roughness: 0.5 gives 8, and the floor of 0.02 caps it at
    // 100. The highlight's strength also drops as roughness rises.
    const float shininess = 2.0f / std::max(roughness * roughness, 0.02f);
    colour += glm::vec3(0.10f * std::pow(std::max(glm::dot(n, h), 0.0f), shininess) * (1.0f - roughness * 0.8f));
    return colour;
}

void SoftwareRenderer::drawTriangles(const std::vector<glm::vec3> &positions, const std::vector<glm::vec3> &normals,
                                     const std::vector<glm::vec2> &uvs, const std::vector<std::uint32_t> &indices,
                                     glm::vec4 baseColor, float roughness, const assetkit::Image *texture)
{
    const glm::mat4 viewProjection = m_projection * m_view;
    struct Projected
    {
        glm::vec2 screen;
        float depth;
        float inverseW;
    };
    std::vector<Projected> projected(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const glm::vec4 clip = viewProjection * glm::vec4(positions[i], 1.0f);
        const float w = clip.w;
        const glm::vec3 ndc = glm::vec3(clip) / w;
        // NDC x and y map to buffer pixels with y flipped, so +1 lands on the top row. Depth stays
        // in NDC, and 1/w is kept for perspective correction.
        projected[i] = {glm::vec2((ndc.x * 0.5f + 0.5f) * float(m_bufferWidth),
                                  (0.5f - ndc.y * 0.5f) * float(m_bufferHeight)),
                        ndc.z, 1.0f / w};
    }
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        const Projected &a = projected[i0], &b = projected[i1], &c = projected[i2];
        // A triangle with any vertex at or behind the camera plane is dropped whole, because there
        // is no clipping.
        if (a.inverseW <= 0.0f || b.inverseW <= 0.0f || c.inverseW <= 0.0f)
            continue;
        assetkit::rasterizeTriangle(a.screen, b.screen, c.screen, m_bufferWidth, m_bufferHeight,
                                    [&](int x, int y, float w0, float w1, float w2) {
            const float depth = w0 * a.depth + w1 * b.depth + w2 * c.depth;
            const std::size_t pixel = std::size_t(y) * std::size_t(m_bufferWidth) + std::size_t(x);
            // Depth is interpolated linearly in screen space. Fragments no nearer than the stored
            // depth, or in front of the near plane (NDC z below -1), are rejected.
            if (depth >= m_depth[pixel] || depth < -1.0f)
                return;
            // Perspective-correct attributes.
            const float q0 = w0 * a.inverseW, q1 = w1 * b.inverseW, q2 = w2 * c.inverseW;
            // Barycentrics scaled by each vertex's 1/w and divided by their sum give
            // perspective-correct weights for the normals and UVs.
            const float sum = q0 + q1 + q2;
            glm::vec3 n = glm::normalize((normals[i0] * q0 + normals[i1] * q1 + normals[i2] * q2) / sum);
            // A threshold of -0.2 flips only normals clearly facing away and leaves those near the
            // silhouette alone.
            if (glm::dot(n, m_viewDirection) < -0.2f)
                n = -n; // the back of a double-sided surface
            glm::vec3 albedo = glm::vec3(baseColor);
            if (texture && !uvs.empty()) {
                const glm::vec2 uv = (uvs[i0] * q0 + uvs[i1] * q1 + uvs[i2] * q2) / sum;
                albedo *= glm::vec3(texture->sample(uv.x, uv.y));
            }
            m_depth[pixel] = depth;
            m_colour[pixel] = shade(n, toLinear(albedo), roughness);
        });
    }
}

assetkit::Image SoftwareRenderer::image() const
{
    assetkit::Image out(m_width, m_height);
    const float samples = float(m_supersample * m_supersample);
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            glm::vec3 sum(0.0f);
            for (int sy = 0; sy < m_supersample; ++sy)
                for (int sx = 0; sx < m_supersample; ++sx)
                    sum += m_colour[std::size_t(y * m_supersample + sy) * std::size_t(m_bufferWidth)
                                    + std::size_t(x * m_supersample + sx)];
            const glm::vec3 c = sum / samples;
            // A gentle shoulder keeps highlights from clipping.
            const glm::vec3 mapped = c / (glm::vec3(1.0f) + c * 0.15f) * 1.08f;
            // The curve c / (1 + 0.15c) * 1.08 barely moves dark values but compresses bright
            // ones. For example, 1.0 becomes about 0.94 and 3.0 about 2.23, before toSrgb clamps
            // to 1.
            out.set(x, y, glm::vec4(toSrgb(mapped.r), toSrgb(mapped.g), toSrgb(mapped.b), 1.0f));
        }
    }
    return out;
}
