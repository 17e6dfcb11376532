/*
 * Samples keyframe tracks. findSegment locates the pair of keys around a time, and keyValue reads
 * one component of a key using the cubic-spline triple layout. sample then applies step, linear or
 * Hermite interpolation. sampleQuat uses spherical interpolation for linear rotations and
 * normalises its result.
 */
#include "AnimationClip.h"

#include <algorithm>

namespace {
// The key interval around time: keys i and i + 1 and the fraction between
// them, clamped to the first and last key.
struct Segment
{
    size_t i = 0;
    size_t j = 0;
    float t = 0.0f;
    float dt = 0.0f;
};

Segment findSegment(const std::vector<float> &times, float time)
{
    const size_t n = times.size();
    // A track of fewer than two keys, or a time at or before the first key, gives the zero
    // Segment, so key 0 is held; at or after the last key, both indices are n - 1.
    if (n < 2 || time <= times.front())
        return {};
    if (time >= times.back())
        return {n - 1, n - 1, 0.0f, 0.0f};
    // upper_bound picks the first key strictly after time. With times {0, 1, 2} and time 1.5, j is
    // 2, i is 1 and t is 0.5.
    const size_t j = size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin());
    const size_t i = j - 1;
    const float dt = times[j] - times[i];
    return {i, j, dt > 0.0f ? (time - times[i]) / dt : 0.0f, dt};
}

// Component c of key k: the value itself, or for cubic splines the middle of
// the (in-tangent, value, out-tangent) triple.
template<int N>
float keyValue(const AnimationClip::Sampler &s, size_t k, int c, int part = 1)
{
    const size_t stride = s.interpolation == AnimationClip::Interpolation::cubicSpline ? 3 * N : N;
    const size_t offset = s.interpolation == AnimationClip::Interpolation::cubicSpline ? size_t(part) * N : 0;
    return s.values[k * stride + offset + size_t(c)];
}

template<int N>
void sample(const AnimationClip::Sampler &s, float time, float *out)
{
    const size_t stride = s.interpolation == AnimationClip::Interpolation::cubicSpline ? 3 * N : N;
    // A track with too few values for its keys yields zeros, with a w of 1 for four components so
    // a rotation reads as identity.
    if (s.times.empty() || s.values.size() < s.times.size() * stride) {
        for (int c = 0; c < N; ++c)
            out[c] = (N == 4 && c == 3) ? 1.0f : 0.0f;
        return;
    }
    const Segment seg = findSegment(s.times, time);
    if (seg.i == seg.j || s.interpolation == AnimationClip::Interpolation::step) {
        for (int c = 0; c < N; ++c)
            out[c] = keyValue<N>(s, seg.i, c);
        return;
    }
    if (s.interpolation == AnimationClip::Interpolation::cubicSpline) {
        const float t = seg.t;
        const float t2 = t * t;
        const float t3 = t2 * t;
        const float h00 = 2 * t3 - 3 * t2 + 1;
        const float h10 = t3 - 2 * t2 + t;
        const float h01 = -2 * t3 + 3 * t2;
        const float h11 = t3 - t2;
        for (int c = 0; c < N; ++c) {
            // In the Hermite form the tangents are scaled by the key interval dt; key i
            // contributes its out-tangent (part 2) and key j its in-tangent (part 0).
            out[c] = h00 * keyValue<N>(s, seg.i, c) + h10 * seg.dt * keyValue<N>(s, seg.i, c, 2)
                + h01 * keyValue<N>(s, seg.j, c) + h11 * seg.dt * keyValue<N>(s, seg.j, c, 0);
        }
        return;
    }
    for (int c = 0; c < N; ++c)
        out[c] = keyValue<N>(s, seg.i, c) + (keyValue<N>(s, seg.j, c) - keyValue<N>(s, seg.i, c)) * seg.t;
}
} // namespace

glm::vec3 AnimationClip::Sampler::sampleVec3(float time) const
{
    glm::vec3 v;
    sample<3>(*this, time, &v.x);
    return v;
}

glm::quat AnimationClip::Sampler::sampleQuat(float time) const
{
    float xyzw[4];
    if (interpolation == Interpolation::linear && times.size() >= 2 && values.size() >= times.size() * 4) {
        // Rotations interpolate along the sphere.
        const Segment seg = findSegment(times, time);
        const auto key = [&](size_t k) {
            // Values are stored x y z w, while glm::quat takes w first.
            return glm::quat(values[k * 4 + 3], values[k * 4], values[k * 4 + 1], values[k * 4 + 2]);
        };
        if (seg.i == seg.j)
            return glm::normalize(key(seg.i));
        return glm::normalize(glm::slerp(key(seg.i), key(seg.j), seg.t));
    }
    sample<4>(*this, time, xyzw);
    const glm::quat q(xyzw[3], xyzw[0], xyzw[1], xyzw[2]);
    const float len = glm::length(q);
    // A zero-length result falls back to the identity rotation instead of dividing by zero.
    return len > 0.0f ? q / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

void AnimationClip::computeDuration()
{
    m_duration = 0.0;
    for (const Sampler &s : samplers) {
        if (!s.times.empty())
            m_duration = std::max(m_duration, double(s.times.back()));
    }
}
