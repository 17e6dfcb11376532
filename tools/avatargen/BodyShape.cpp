/*
 * Describes the body below the head as signed distance fields (negative inside), built from sdf
 * primitives placed around the rest skeleton's left-side joints. The constructor copies those
 * joint positions once, then precomputes the finger segments and a bounding sphere for the hand.
 * Every part field first mirrors its point with leftHalf, so one set of left-side parameters
 * serves both sides. skin smoothly joins the torso, arm, hand and leg fields. wristPlane marks
 * where the separately meshed arm and hand meet.
 */
#include "tools/avatargen/BodyShape.h"

#include "tools/avatargen/Sdf.h"

#include <glm/geometric.hpp>

#include <array>
#include <cmath>

namespace {
// Mirrors across x = 0, so a right-side point such as (-0.2, 1, 0) is evaluated as (0.2, 1, 0)
// against the left-side geometry.
glm::vec3 leftHalf(glm::vec3 p)
{
    return {std::abs(p.x), p.y, p.z};
}
} // namespace

BodyShape::BodyShape(const assetkit::BodyProportions &body, const assetkit::Skeleton &skeleton)
    : m_body(body), m_skeleton(skeleton)
{
    m_shoulder = skeleton.bone(skeleton.find("LeftArm")).head;
    m_elbow = skeleton.bone(skeleton.find("LeftForeArm")).head;
    m_wrist = skeleton.bone(skeleton.find("LeftHand")).head;
    m_along = assetkit::Skeleton::leftArmDirection(body);
    // The arm direction turned 90° in the xy-plane, (x, y) to (y, -x). An arm along +x gives a
    // palm normal of (0, -1, 0), pointing down.
    m_palm = glm::normalize(glm::vec3(m_along.y, -m_along.x, 0.0f));
    m_hip = skeleton.bone(skeleton.find("LeftUpLeg")).head;
    m_knee = skeleton.bone(skeleton.find("LeftLeg")).head;
    m_ankle = skeleton.bone(skeleton.find("LeftFoot")).head;
    m_toe = skeleton.bone(skeleton.find("LeftToeBase")).head;

    // Each finger needs bones named LeftHand<finger>1 to 3. The radius shrinks 7% per segment:
    // with k = 1, a non-thumb finger runs from 0.0102 to 0.0095 on segment 1 and ends at 0.0081 on
    // segment 3.
    const float k = body.fingerScale;
    for (const char *finger : {"Index", "Middle", "Ring", "Pinky", "Thumb"}) {
        const bool thumb = std::string(finger) == "Thumb";
        const float radius = (thumb ? 0.0118f : 0.0102f) * k;
        for (int segment = 1; segment <= 3; ++segment) {
            const auto &bone = skeleton.bone(skeleton.find(std::string("LeftHand") + finger + std::to_string(segment)));
            // Knuckle segments blend into the palm with a wider 0.008 radius; the later segments
            // use 0.003.
            m_fingers.push_back(Segment{bone.head, bone.tail, radius * (1.0f - 0.07f * float(segment - 1)),
                                        radius * (1.0f - 0.07f * float(segment)), segment == 1 ? 0.008f : 0.003f});
        }
    }
    // hand() uses this sphere, 7 cm along the arm from the wrist with a radius of 13 cm, to skip
    // the detailed field far from the hand.
    m_handCentre = m_wrist + m_along * 0.07f;
    m_handReach = 0.13f;
}

float BodyShape::torso(glm::vec3 p) const
{
    p = leftHalf(p);
    const assetkit::BodyProportions &b = m_body;
    // A loft of rounded cross-sections whose width, depth and centre follow
    // smooth curves from the crotch to the neck.
    const float hips = b.hipsY, waist = b.spineY + 0.04f, chest = b.spine2Y - 0.02f;
    const float shoulder = b.shoulderY, neck = b.neckY;
    // Each knot is a pair of height and half-width, read by sdf::curve at p.y. depths holds
    // half-depths, and centres holds the section's z offset.
    const std::array<glm::vec2, 7> widths{{{hips - 0.15f, b.pelvisRadii.x * 0.72f},
                                           {hips - 0.05f, b.pelvisRadii.x},
                                           {waist, b.waistRadii.x},
                                           {chest, b.chestRadii.x},
                                           {shoulder - 0.015f, b.chestRadii.x * 1.0f},
                                           {neck + 0.0f, b.chestRadii.x * 0.52f},
                                           {neck + 0.035f, b.neckRadius}}};
    const std::array<glm::vec2, 7> depths{{{hips - 0.15f, b.pelvisRadii.z * 0.80f},
                                           {hips - 0.05f, b.pelvisRadii.z},
                                           {waist, b.waistRadii.z},
                                           {chest, b.chestRadii.z},
                                           {shoulder - 0.015f, b.chestRadii.z * 0.90f},
                                           {neck + 0.0f, b.chestRadii.z * 0.62f},
                                           {neck + 0.035f, b.neckRadius * 1.05f}}};
    const std::array<glm::vec2, 5> centres{{{hips - 0.05f, -0.012f},
                                            {waist, -0.004f},
                                            {chest, 0.002f},
                                            {shoulder, -0.014f},
                                            {neck, -0.02f}}};
    const float a = sdf::curve(widths, p.y);
    const float depth = sdf::curve(depths, p.y);
    // Dividing by the half-width and half-depth makes the cross-section a unit shape in q-space.
    const float qx = p.x / a;
    const float qz = std::abs(p.z - sdf::curve(centres, p.y)) / depth;
    // An exponent above 2 gives a squarer section than an ellipse. At qx = qz = 0.7, r is about
    // 0.94, where an ellipse would give about 0.99.
    const float n = 2.35f;
    const float r = std::pow(std::pow(qx, n) + std::pow(qz, n), 1.0f / n);
    // Scaling r - 1 by the smaller radius turns it into roughly metres; the result is only an
    // approximate distance.
    float d = (r - 1.0f) * std::min(a, depth);
    // These cut off the loft smoothly below hips - 0.16 and above neck + 0.03.
    d = sdf::smoothIntersect(d, (hips - 0.16f) - p.y, 0.05f);
    d = sdf::smoothIntersect(d, p.y - (neck + 0.03f), 0.03f);
    // Buttocks, chest.
    d = sdf::smoothUnion(d, sdf::ellipsoid(p, {0.060f, hips - 0.06f, -0.050f}, {0.070f, 0.078f, 0.066f}), 0.04f);
    if (b.isFeminine) {
        d = sdf::smoothUnion(d, sdf::ellipsoid(p, {0.050f, chest - 0.025f, 0.048f}, {0.056f, 0.050f, 0.050f}), 0.04f);
    } else {
        d = sdf::smoothUnion(d, sdf::ellipsoid(p, {0.060f, chest + 0.02f, 0.035f}, {0.075f, 0.055f, 0.065f}), 0.06f);
    }
    // Shoulders slope from the neck to the shoulder joints; the neck reaches
    // up into the head.
    const glm::vec3 neckBase(0.0f, neck - 0.015f, -0.02f);
    d = sdf::smoothUnion(d, sdf::roundCone(p, neckBase + glm::vec3(0.02f, 0.0f, 0.0f), m_shoulder + glm::vec3(-0.02f, 0.015f, 0.0f),
                                           b.neckRadius * 0.9f, b.shoulderRadius * 0.85f),
                         0.05f);
    // This cone runs up to 2 cm below the head centre, so the neck reaches into the head.
    d = sdf::smoothUnion(d, sdf::roundCone(p, neckBase, {0.0f, b.headCenter.y - 0.02f, -0.012f}, b.neckRadius * 1.06f, b.neckRadius),
                         0.05f);
    return d;
}

float BodyShape::arm(glm::vec3 p) const
{
    p = leftHalf(p);
    const assetkit::BodyProportions &b = m_body;
    // The tube starts 1 cm before the shoulder and ends 1.5 cm past the wrist, so its ends overlap
    // the torso and the hand.
    const glm::vec3 start = m_shoulder - m_along * 0.01f;
    const glm::vec3 end = m_wrist + m_along * 0.015f;
    const float length = glm::length(end - start);
    // Profile positions are fractions of the start-to-end length. With an upper arm of 0.28 and a
    // length of 0.55, the elbow knot falls at 0.29 / 0.55 ≈ 0.53.
    const float elbow = (b.upperArmLength + 0.01f) / length;
    const std::array<glm::vec2, 7> profile{{{0.0f, b.shoulderRadius},
                                            {0.12f, b.shoulderRadius * 0.94f},
                                            {elbow * 0.6f, b.upperArmRadius},
                                            {elbow, b.elbowRadius},
                                            {elbow + 0.12f, b.elbowRadius * 1.08f},
                                            {0.93f, b.wristRadius * 1.05f},
                                            {1.0f, b.wristRadius}}};
    return sdf::tube(p, start, end, profile);
}

float BodyShape::leg(glm::vec3 p) const
{
    p = leftHalf(p);
    const assetkit::BodyProportions &b = m_body;
    // Starting 4 cm above the hip joint lets the thigh overlap the pelvis.
    const glm::vec3 start = m_hip + glm::vec3(0.0f, 0.04f, -0.005f);
    const float length = glm::length(m_ankle - start);
    const float knee = glm::length(m_knee - start) / length;
    const std::array<glm::vec2, 8> profile{{{0.0f, b.thighRadius},
                                            {0.18f, b.thighRadius * 0.94f},
                                            {knee - 0.1f, b.kneeRadius * 1.12f},
                                            {knee, b.kneeRadius},
                                            {knee + 0.11f, b.calfRadius},
                                            {knee + 0.26f, b.calfRadius * 0.82f},
                                            {0.94f, b.ankleRadius * 1.04f},
                                            {1.0f, b.ankleRadius}}};
    float d = sdf::tube(p, start, m_ankle, profile);
    // Bare foot (normally inside a shoe).
    const glm::vec3 heel = m_ankle + glm::vec3(0.0f, -0.045f, -0.035f);
    // The foot is a cone from the heel, which sits below and behind the ankle, to 4 cm in front of
    // the toe joint.
    d = sdf::smoothUnion(d, sdf::roundCone(p, heel, m_toe + glm::vec3(0.0f, -0.002f, 0.04f), 0.030f, 0.024f), 0.03f);
    return d;
}

float BodyShape::hand(glm::vec3 p) const
{
    p = leftHalf(p);
    // Far from the hand the distance to its bounding sphere is good enough.
    const float bound = glm::length(p - m_handCentre) - m_handReach;
    // Points more than 2 cm outside the sphere return the sphere distance and skip the palm and
    // the 15 finger cones.
    if (bound > 0.02f)
        return bound;
    const float k = m_body.fingerScale;
    const glm::vec3 front(0.0f, 0.0f, 1.0f);
    // The palm: a rounded slab in the hand's own axes.
    const glm::vec3 centre = m_wrist + m_along * (m_body.palmLength * 0.52f);
    const glm::vec3 q = p - centre;
    // Local axes: along the arm, along the palm normal, and world forward.
    const glm::vec3 local(glm::dot(q, m_along), glm::dot(q, m_palm), glm::dot(q, front));
    // The palm thickness tapers by up to 12% across the palm normal: ×0.88 at local.y ≥ 0.02 and
    // ×1.12 at local.y ≤ -0.02.
    const float thickness = 0.0155f * k * (1.0f - 0.12f * std::clamp(local.y / 0.02f, -1.0f, 1.0f));
    float d = sdf::roundBox(local, glm::vec3(0.0f), {m_body.palmLength * 0.47f, thickness, 0.037f * k}, 0.013f * k);
    // A short cone from 3 cm before the wrist to 2 cm after it joins the palm to the forearm.
    d = sdf::smoothUnion(d, sdf::roundCone(p, m_wrist - m_along * 0.03f, m_wrist + m_along * 0.02f, m_body.wristRadius,
                                           m_body.wristRadius * 1.05f),
                         0.02f);
    for (const Segment &segment : m_fingers)
        d = sdf::smoothUnion(d, sdf::roundCone(p, segment.a, segment.b, segment.ra, segment.rb), segment.blend);
    return d;
}

float BodyShape::skin(glm::vec3 p) const
{
    // The hand joins with the smallest blend radius (0.012) and the legs with the largest (0.045).
    float d = torso(p);
    d = sdf::smoothUnion(d, arm(p), 0.035f);
    d = sdf::smoothUnion(d, hand(p), 0.012f);
    d = sdf::smoothUnion(d, leg(p), 0.045f);
    return d;
}

float BodyShape::wristPlane(glm::vec3 p) const
{
    // The plane passes 3.5 cm up the forearm from the wrist, with its normal along the arm.
    return sdf::halfSpace(leftHalf(p), m_wrist - m_along * 0.035f, m_along);
}
