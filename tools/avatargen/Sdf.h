#pragma once

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <array>
#include <cmath>

// Signed distance helpers for the smooth parts of the avatar: negative inside,
// positive outside, about one unit per metre near the surface.
namespace sdf {

inline float sphere(glm::vec3 p, glm::vec3 centre, float radius)
{
    return glm::length(p - centre) - radius;
}

// Ellipsoid (a good approximation of the distance near the surface).
inline float ellipsoid(glm::vec3 p, glm::vec3 centre, glm::vec3 radii)
{
    const glm::vec3 q = p - centre;
    const float k0 = glm::length(q / radii);
    const float k1 = glm::length(q / (radii * radii));
    return k1 > 0.0f ? k0 * (k0 - 1.0f) / k1 : -std::min(radii.x, std::min(radii.y, radii.z));
}

// Capsule with a radius that changes from ra at a to rb at b.
inline float roundCone(glm::vec3 p, glm::vec3 a, glm::vec3 b, float ra, float rb)
{
    const glm::vec3 ba = b - a;
    const glm::vec3 pa = p - a;
    const float lengthSquared = glm::dot(ba, ba);
    const float t = std::clamp(glm::dot(pa, ba) / lengthSquared, 0.0f, 1.0f);
    // Blend the radius smoothly along the segment (close enough to the exact
    // round cone for gently tapering limbs).
    const float s = t * t * (3.0f - 2.0f * t);
    return glm::length(pa - ba * t) - (ra + (rb - ra) * s);
}

inline float capsule(glm::vec3 p, glm::vec3 a, glm::vec3 b, float radius)
{
    return roundCone(p, a, b, radius, radius);
}

inline float roundBox(glm::vec3 p, glm::vec3 centre, glm::vec3 halfSize, float rounding)
{
    const glm::vec3 q = glm::abs(p - centre) - halfSize + glm::vec3(rounding);
    return glm::length(glm::max(q, glm::vec3(0.0f))) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f) - rounding;
}

// Polynomial smooth minimum: unions that melt together over a width k.
inline float smoothUnion(float a, float b, float k)
{
    const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
    return b + (a - b) * h - k * h * (1.0f - h);
}

inline float smoothSubtract(float from, float cut, float k)
{
    const float h = std::clamp(0.5f - 0.5f * (from + cut) / k, 0.0f, 1.0f);
    return from + (-cut - from) * h + k * h * (1.0f - h);
}

inline float smoothIntersect(float a, float b, float k)
{
    return -smoothUnion(-a, -b, k);
}

// Signed distance to a plane through point with the given outward normal.
inline float halfSpace(glm::vec3 p, glm::vec3 point, glm::vec3 normal)
{
    return glm::dot(p - point, normal);
}

inline float smoothstep(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A smooth curve through control points (x ascending): cubic Hermite with
// Catmull-Rom slopes, held flat beyond the ends.
template<std::size_t N>
float curve(const std::array<glm::vec2, N> &points, float x)
{
    if (x <= points[0].x)
        return points[0].y;
    if (x >= points[N - 1].x)
        return points[N - 1].y;
    std::size_t i = 0;
    while (i + 2 < N && x > points[i + 1].x)
        ++i;
    const auto slope = [&](std::size_t k) {
        if (k == 0 || k == N - 1)
            return 0.0f;
        return (points[k + 1].y - points[k - 1].y) / (points[k + 1].x - points[k - 1].x);
    };
    const float h = points[i + 1].x - points[i].x;
    const float t = (x - points[i].x) / h;
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * points[i].y + (t3 - 2 * t2 + t) * h * slope(i)
        + (-2 * t3 + 3 * t2) * points[i + 1].y + (t3 - t2) * h * slope(i + 1);
}

// A tube along the segment a-b whose radius follows a profile over the
// segment's parameter (0 at a, 1 at b), with rounded ends.
template<std::size_t N>
float tube(glm::vec3 p, glm::vec3 a, glm::vec3 b, const std::array<glm::vec2, N> &profile)
{
    const glm::vec3 ba = b - a;
    const float t = std::clamp(glm::dot(p - a, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(p - a - ba * t) - curve(profile, t);
}

} // namespace sdf
