#include "tools/avatargen/OutfitShape.h"

#include "tools/avatargen/Sdf.h"

#include <glm/geometric.hpp>

#include <array>
#include <cmath>

namespace {
constexpr float pi = 3.14159265358979f;

glm::vec3 leftHalf(glm::vec3 p)
{
    return {std::abs(p.x), p.y, p.z};
}
} // namespace

OutfitShape::OutfitShape(const AvatarStyle &style, const BodyShape &body, const FaceRig &face)
    : m_style(style), m_body(body), m_face(face)
{
    const auto &b = style.body;
    m_waistY = b.hipsY + (style.bottomStyle == AvatarStyle::Bottom::Skirt ? 0.085f : 0.055f);
    m_hemY = style.bottomStyle == AvatarStyle::Bottom::Skirt ? m_waistY - 0.02f : b.hipsY - 0.055f;
}

float OutfitShape::top(glm::vec3 p) const
{
    const auto &b = m_style.body;
    const bool feminine = b.isFeminine;
    const glm::vec3 q = leftHalf(p);
    // Loose over the belly and back, close at the shoulders.
    const float loose = (feminine ? 0.0065f : 0.0095f) + 0.006f * sdf::smoothstep(b.spine2Y, b.hipsY, p.y);
    float d = sdf::smoothUnion(sdf::smoothUnion(m_body.torso(p), m_body.arm(p), 0.04f), m_body.leg(p), 0.045f) - loose;
    // Hem (rounded).
    d = sdf::smoothIntersect(d, m_hemY - p.y, 0.006f);
    // Sleeves end part way down the upper arm.
    const float sleeve = feminine ? 0.10f : 0.135f;
    const glm::vec3 end = m_body.shoulder() + m_body.armDirection() * sleeve;
    const glm::vec3 fromEnd = q - end;
    const float along = glm::dot(fromEnd, m_body.armDirection());
    const float off = glm::length(fromEnd - m_body.armDirection() * along) - 0.09f;
    d = sdf::smoothIntersect(d, -std::max(-along, off), 0.005f);
    // Neck opening: a crew neck, or a wider scoop.
    const float radius = feminine ? 0.080f : 0.070f;
    const float centreZ = feminine ? 0.012f : -0.002f;
    const float depth = feminine ? 0.065f : 0.03f;
    const float ring = std::sqrt(q.x * q.x + (p.z - centreZ) * (p.z - centreZ) * 1.25f) - radius;
    const float below = (b.neckY - depth + std::max(0.0f, p.z - centreZ) * 0.6f) - p.y;
    d = sdf::smoothIntersect(d, -std::max(ring, below), 0.012f);
    return sdf::smoothIntersect(d, p.y - (b.neckY + 0.06f), 0.01f);
}

float OutfitShape::trousers(glm::vec3 p) const
{
    const auto &b = m_style.body;
    const bool tights = m_style.bottomStyle == AvatarStyle::Bottom::Skirt;
    // Straight legs that hang a little wider towards the ankles.
    const float loose = tights ? 0.0025f : 0.008f + 0.016f * sdf::smoothstep(0.6f, 0.12f, p.y);
    float d = sdf::smoothUnion(m_body.torso(p), m_body.leg(p), 0.045f) - loose;
    const float top = tights ? m_waistY - 0.02f : m_waistY;
    d = sdf::smoothIntersect(d, p.y - top, 0.004f);
    d = sdf::smoothIntersect(d, (b.ankleY + 0.006f) - p.y, 0.004f);
    // A waistband.
    if (!tights)
        d -= 0.003f * sdf::smoothstep(top - 0.035f, top - 0.03f, p.y);
    return d;
}

float OutfitShape::skirt(glm::vec3 p) const
{
    if (m_style.bottomStyle != AvatarStyle::Bottom::Skirt)
        return 1e3f;
    const auto &b = m_style.body;
    const float hem = b.kneeY + 0.07f;
    const float t = sdf::smoothstep(m_waistY, hem, p.y);
    const float rx = b.waistRadii.x + 0.018f + (0.205f - b.waistRadii.x) * std::pow(t, 0.8f);
    const float rz = b.waistRadii.z + 0.022f + (0.165f - b.waistRadii.z) * std::pow(t, 0.8f);
    const float zc = -0.004f - 0.01f * t;
    // Soft pleats all round.
    const float angle = std::atan2(p.x, p.z - zc);
    const float pleats = 1.0f + 0.035f * t * std::sin(angle * 14.0f);
    const float r = std::sqrt((p.x * p.x) / (rx * rx) + ((p.z - zc) * (p.z - zc)) / (rz * rz));
    float outer = (r - pleats) * std::min(rx, rz);
    // Never tighter than the hips underneath.
    outer = sdf::smoothUnion(outer, sdf::smoothUnion(m_body.torso(p), m_body.leg(p), 0.045f) - 0.016f, 0.02f);
    outer = sdf::smoothIntersect(outer, p.y - m_waistY, 0.004f);
    outer = sdf::smoothIntersect(outer, hem - p.y, 0.004f);
    // Hollow below the hips, so the legs move freely inside.
    const float inner = outer + 0.024f;
    const float hollow = sdf::smoothIntersect(inner, p.y - (b.hipsY - 0.07f), 0.02f);
    return sdf::smoothIntersect(outer, -hollow, 0.003f);
}

float OutfitShape::shoes(glm::vec3 p) const
{
    const glm::vec3 q = leftHalf(p);
    const glm::vec3 ankle = m_body.ankle();
    const glm::vec3 heel(ankle.x, 0.045f, ankle.z - 0.055f);
    const glm::vec3 toe(m_body.toe().x + 0.004f, 0.040f, m_body.toe().z + 0.075f);
    // The upper: a rounded body over the foot, rising to the ankle.
    float d = sdf::roundCone(q, heel, toe, 0.046f, 0.040f);
    d = sdf::smoothUnion(d, sdf::roundCone(q, heel + glm::vec3(0.0f, 0.02f, 0.02f), ankle + glm::vec3(0.0f, 0.015f, 0.0f), 0.047f, 0.044f), 0.02f);
    // Flat underneath, with a sole a little wider than the upper.
    d = sdf::smoothIntersect(d, -q.y, 0.004f);
    const float sole = sdf::roundBox(q, glm::vec3(heel.x + 0.002f, 0.011f, 0.5f * (heel.z + toe.z) + 0.005f),
                                     glm::vec3(0.050f, 0.011f, 0.5f * (toe.z - heel.z) + 0.050f), 0.010f);
    d = sdf::smoothUnion(d, sole, 0.004f);
    // Ankle opening.
    const float opening = std::max(glm::length(glm::vec2(q.x - ankle.x, q.z - ankle.z - 0.005f)) - 0.036f, (ankle.y + 0.005f) - q.y);
    return sdf::smoothIntersect(d, -opening, 0.004f);
}

float OutfitShape::hairCap(glm::vec3 q, float thickness, float front) const
{
    // The head grown by the hair's thickness, above a hairline that runs
    // from the forehead past the ears to the nape.
    const float d = m_face.field(m_face.centre() + q) - thickness;
    const float around = std::abs(std::atan2(q.x, q.z)) / pi; // 0 front, 1 back
    const float eye = m_style.body.eyeCenter.y - m_face.centre().y;
    const std::array<glm::vec2, 5> line{{{0.0f, eye + front}, {0.28f, eye + front - 0.012f}, {0.5f, eye + 0.005f}, {0.72f, eye - 0.04f}, {1.0f, eye - 0.085f}}};
    return sdf::smoothIntersect(d, sdf::curve(line, around) - q.y, 0.008f);
}

float OutfitShape::hair(glm::vec3 p) const
{
    const glm::vec3 c = m_face.centre();
    const glm::vec3 q = p - c;
    const glm::vec3 r = m_style.body.headRadii;
    const float eye = m_style.body.eyeCenter.y - c.y;
    if (m_style.hairStyle == AvatarStyle::Hair::ShortCrop) {
        // Short at the back and sides, fuller on top and swept forward.
        const float top = sdf::smoothstep(eye + 0.02f, r.y, q.y);
        float d = hairCap(q, 0.005f + 0.010f * top, 0.080f);
        d = sdf::smoothUnion(d, sdf::ellipsoid(q, {0.010f, r.y * 0.72f, r.z * 0.40f}, {0.075f, 0.040f, 0.062f}), 0.035f);
        // Combed strands on top, fading out before the hairline.
        const float around = std::atan2(q.x, -q.z);
        const float crown = sdf::smoothstep(0.01f, 0.045f, glm::length(glm::vec2(q.x, q.z)));
        d += 0.0009f * top * crown * std::sin(around * 36.0f + q.y * 50.0f);
        return d;
    }
    // A chin-length bob with a side-swept fringe.
    const float crown = sdf::smoothstep(0.01f, 0.05f, glm::length(glm::vec2(q.x, q.z)));
    const float grooves = 0.0013f * crown * std::sin(std::atan2(q.x, -q.z) * 30.0f);
    float d = sdf::ellipsoid(q, {0.0f, 0.012f, -0.012f}, {r.x + 0.030f, r.y + 0.022f, r.z + 0.026f}) + grooves;
    // Flare out a little towards the ends.
    const float flare = 0.012f * sdf::smoothstep(eye - 0.02f, eye - 0.09f, q.y);
    d -= flare;
    d = sdf::smoothIntersect(d, (eye - 0.095f) - q.y, 0.012f);
    d = sdf::smoothUnion(d, hairCap(q, 0.012f, 0.060f), 0.01f);
    // Open the face: below a fringe line that sweeps down to one side.
    const float fringe = eye + 0.040f - 0.20f * q.x + 0.9f * q.x * q.x;
    const float across = std::abs(q.x) - (r.x * 0.80f - std::max(0.0f, fringe - q.y) * 0.25f);
    const float front = -q.z + 0.01f;
    const float face = std::max({q.y - fringe, across, front});
    d = sdf::smoothIntersect(d, -face, 0.008f);
    return d;
}

float OutfitShape::covering(glm::vec3 p) const
{
    float d = std::min(top(p), trousers(p));
    d = std::min(d, shoes(p));
    d = std::min(d, hair(p));
    return d;
}
