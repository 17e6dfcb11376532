/*
 * Turns a Pose into a local rotation for each bone and an absolute hips position. solve sets the
 * trunk bones straight from their angle triples, then hands each arm and leg to solveArm and
 * solveLeg. Those look bones up as "Left" or "Right" plus a name, and flip signed angles for the
 * right side. Arms are posed forwards from their angles. Planted legs are solved backwards from a
 * foot target by two-bone reach, which needs the hips translation and pelvis rotation that solve
 * computes first. Every axis is taken from bone head and tail positions, since the rest rotations
 * are the identity.
 */
#include "tools/animgen/PoseSolver.h"

#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {
// The avatar's axes: X to its left, Y up, Z forward.
const glm::vec3 X(1.0f, 0.0f, 0.0f), Y(0.0f, 1.0f, 0.0f), Z(0.0f, 0.0f, 1.0f);

glm::quat turn(float degrees, glm::vec3 axis)
{
    // The axis is normalised here, so callers can pass raw cross products.
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

// Bend forward, turn left, tilt left.
glm::quat trunk(glm::vec3 angles)
{
    // Tilt acts first, then the bend about X, then the turn about Y. Tilt is negated because a
    // positive turn about Z lifts +x (the avatar's left) and so leans it to its right.
    return turn(angles.y, Y) * turn(angles.x, X) * turn(-angles.z, Z);
}

// The rotation that takes one orthonormal frame (direction a, reference b)
// onto another (direction c, reference d).
glm::quat align(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d)
{
    // Gram-Schmidt: the reference loses its part along the direction, so each matrix's columns are
    // orthonormal, provided a and c are unit length and not parallel to their references.
    const glm::vec3 b1 = glm::normalize(b - a * glm::dot(a, b));
    const glm::vec3 d1 = glm::normalize(d - c * glm::dot(c, d));
    const glm::mat3 from(a, b1, glm::cross(a, b1));
    const glm::mat3 to(c, d1, glm::cross(c, d1));
    // Because from is orthonormal, its transpose is its inverse. The product therefore maps a onto
    // c and b1 onto d1.
    return glm::normalize(glm::quat_cast(to * glm::transpose(from)));
}
} // namespace

PoseSolver::PoseSolver(const assetkit::Skeleton &skeleton) : m_skeleton(skeleton)
{
}

int PoseSolver::bone(const char *name) const
{
    return m_skeleton.find(name);
}

PoseSolver::Result PoseSolver::solve(const Pose &pose) const
{
    Result result;
    // Every bone starts at the identity, so any bone not set below stays at rest.
    result.rotations.assign(std::size_t(m_skeleton.size()), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    auto &r = result.rotations;
    const glm::vec3 hipsRest = m_skeleton.bone(bone("Hips")).head;
    // The translation is absolute: the rest head of Hips plus the pose's offset.
    result.hipsTranslation = hipsRest + pose.hips;
    // The pelvis is kept apart because planted legs must undo it to keep their feet in place.
    const glm::quat pelvis = trunk(pose.pelvis);
    r[std::size_t(bone("Hips"))] = pelvis;
    r[std::size_t(bone("Spine"))] = trunk(pose.spine);
    // Each upper spine joint takes half the chest angles. For a turn about one axis, the two
    // chained joints give exactly the full angle.
    r[std::size_t(bone("Spine1"))] = trunk(pose.chest * 0.5f);
    r[std::size_t(bone("Spine2"))] = trunk(pose.chest * 0.5f);
    r[std::size_t(bone("Neck"))] = trunk(pose.neck);
    r[std::size_t(bone("Head"))] = trunk(pose.head);
    solveArm(pose.left, false, r);
    solveArm(pose.right, true, r);
    // Legs come last: planted legs need the final hips translation and pelvis rotation.
    solveLeg(pose.leftLeg, false, result.hipsTranslation, pelvis, r);
    solveLeg(pose.rightLeg, true, result.hipsTranslation, pelvis, r);
    return result;
}

void PoseSolver::solveArm(const ArmPose &arm, bool right, std::vector<glm::quat> &r) const
{
    const std::string side = right ? "Right" : "Left";
    const float mirror = right ? -1.0f : 1.0f;
    // A bone name such as "Shoulder" becomes "LeftShoulder" or "RightShoulder".
    const auto index = [&](const std::string &name) { return std::size_t(m_skeleton.find(side + name)); };
    const auto &upper = m_skeleton.bone(int(index("Arm")));
    // This is the upper arm's rest direction in skeleton space. Because the rest rotations are the
    // identity, local rotations use these same axes.
    const glm::vec3 rest = glm::normalize(upper.tail - upper.head);
    // The palm faces down and in at rest.
    const glm::vec3 palm = glm::normalize(glm::vec3(-std::abs(rest.y) * mirror, -std::abs(rest.x), 0.0f));

    // The shrug turns about Z and the reach about Y, both mirrored, so positive values raise the
    // shoulder or bring it forward on either side.
    r[index("Shoulder")] = turn(arm.shrug * mirror, Z) * turn(-arm.reach * mirror, Y);

    // First lower or raise the arm in the side plane, then swing it towards
    // the front, then turn it about itself: the palm keeps facing the body
    // the way a real arm's does.
    const float restDown = glm::degrees(std::atan2(-rest.y, std::abs(rest.x)));
    // Turns by the difference from the rest angle. For a horizontal rest arm (restDown 0) with
    // down 78, the left arm turns -78° about Z, which takes +x towards -y. The right arm turns
    // +78°, which takes -x towards -y.
    const glm::quat sidePlane = turn((restDown - arm.down) * mirror, Z);
    const glm::vec3 lowered = sidePlane * rest;
    // The axis cross(lowered, Z) flips with the arm's x sign. A positive forward angle therefore
    // swings either arm towards +z without mirroring.
    const glm::quat frontSwing = turn(arm.forward, glm::cross(lowered, Z));
    const glm::vec3 aim = frontSwing * lowered;
    // The rightmost rotation acts first: side plane, then front swing, then twist about the final
    // aim.
    r[index("Arm")] = turn(-arm.twist * mirror, aim) * frontSwing * sidePlane;

    // The elbow hinge is perpendicular to the rest arm and to forward, so a positive elbow angle
    // bends the forearm forward.
    const glm::vec3 hinge = glm::cross(rest, Z);
    r[index("ForeArm")] = turn(arm.elbow, hinge) * turn(-arm.forearmTwist * mirror, rest);
    // Flex turns about the axis across the arm and the palm normal. Side bend uses the same hinge
    // as the elbow.
    r[index("Hand")] = turn(arm.wristFlex, glm::cross(rest, palm)) * turn(arm.wristSide, glm::cross(rest, Z));

    for (const char *finger : {"Index", "Middle", "Ring", "Pinky"}) {
        // A negative indexCurl means the index finger follows the shared curl.
        const float curl = std::string(finger) == "Index" && arm.indexCurl >= 0.0f ? arm.indexCurl : arm.curl;
        // These are the segment angles at a full fist. The default curl of 0.28 bends the first
        // segment by 0.28 × 62 ≈ 17.4°.
        const std::array<float, 3> angles{62.0f, 78.0f, 55.0f};
        // Spread fans the fingers out from the middle. For spread 10: index 10°, middle 3°, ring
        // -4°, pinky -10°, each turned about the palm normal.
        const float fan = (std::string(finger) == "Index" ? 1.0f : std::string(finger) == "Middle" ? 0.3f
                           : std::string(finger) == "Ring"  ? -0.4f
                                                            : -1.0f) * arm.spread;
        for (int segment = 1; segment <= 3; ++segment) {
            const std::size_t i = index(std::string("Hand") + finger + std::to_string(segment));
            const auto &b = m_skeleton.bone(int(i));
            const glm::vec3 direction = glm::normalize(b.tail - b.head);
            // cross(direction, palm) is the axis that bends the segment towards the palm.
            glm::quat q = turn(curl * angles[std::size_t(segment - 1)], glm::cross(direction, palm));
            // The fan is applied only at the knuckle, after the curl, so the whole finger swings.
            if (segment == 1)
                q = turn(fan * mirror, palm) * q;
            r[i] = q;
        }
    }
    for (int segment = 1; segment <= 3; ++segment) {
        const std::size_t i = index("HandThumb" + std::to_string(segment));
        const auto &b = m_skeleton.bone(int(i));
        const glm::vec3 direction = glm::normalize(b.tail - b.head);
        const std::array<float, 3> angles{22.0f, 30.0f, 40.0f};
        // Thumb segments bend up to 22°, 30° and 40° at thumb 1.
        r[i] = turn(arm.thumb * angles[std::size_t(segment - 1)], glm::cross(direction, palm));
    }
}

void PoseSolver::solveLeg(const LegPose &leg, bool right, glm::vec3 hips, glm::quat pelvis, std::vector<glm::quat> &r) const
{
    const std::string side = right ? "Right" : "Left";
    const float mirror = right ? -1.0f : 1.0f;
    const auto index = [&](const std::string &name) { return std::size_t(m_skeleton.find(side + name)); };
    const auto &upLeg = m_skeleton.bone(int(index("UpLeg")));
    const auto &shin = m_skeleton.bone(int(index("Leg")));
    const auto &foot = m_skeleton.bone(int(index("Foot")));
    const glm::vec3 hipsRest = m_skeleton.bone(m_skeleton.find("Hips")).head;
    // The foot turns by yaw first in parent axes, with pitch applied inside it. The same foot turn
    // serves both planted and free legs.
    const glm::quat footTurn = turn(leg.footYaw * mirror, Y) * turn(-leg.footPitch, X);
    // The toe is set before the branch, so free legs get it too.
    r[index("ToeBase")] = turn(-leg.toe, X);

    if (!leg.planted) {
        // A free leg takes its angles directly in the pelvis frame: abduct first, then flex, then
        // twist.
        const glm::quat thigh = turn(leg.hipTwist * mirror, Y) * turn(-leg.hipFlex, X) * turn(leg.hipAbduct * mirror, Z);
        r[index("UpLeg")] = thigh;
        r[index("Leg")] = turn(leg.knee, X);
        r[index("Foot")] = footTurn;
        return;
    }

    // The hip joint's current position: its rest offset from the hips, turned by the pelvis and
    // moved with the hips.
    const glm::vec3 hip = hips + pelvis * (upLeg.head - hipsRest);
    // The target is the ankle's rest place plus the offset, with x mirrored so +x points outwards
    // on both sides.
    const glm::vec3 target = foot.head + glm::vec3(leg.foot.x * mirror, leg.foot.y, leg.foot.z);
    const float thighLength = glm::length(shin.head - upLeg.head);
    const float shinLength = glm::length(foot.head - shin.head);
    glm::vec3 reach = target - hip;
    // The distance is clamped between 0.25 m and just under full reach, so the cosine below stays
    // defined and the knee never locks straight. For example, a 0.45 m thigh and a 0.42 m shin
    // clamp at 0.8696 m.
    const float distance = std::clamp(glm::length(reach), 0.25f, (thighLength + shinLength) * 0.9995f);
    reach = glm::normalize(reach);
    // The knee points along the toes.
    const glm::vec3 kneeHint = turn(leg.footYaw * mirror, Y) * Z;
    // This removes the knee hint's part along the hip-to-foot line. What remains tells which side
    // of that line the knee bends to.
    glm::vec3 across = kneeHint - reach * glm::dot(kneeHint, reach);
    across = glm::normalize(across);
    // The law of cosines gives the angle at the hip between the thigh and the reach. With a thigh
    // of 0.45, a shin of 0.42 and a distance of 0.8, the cosine is 0.6661/0.72 ≈ 0.925, so the
    // angle is about 22.3°.
    const float cosine = std::clamp((thighLength * thighLength + distance * distance - shinLength * shinLength)
                                        / (2.0f * thighLength * distance),
                                    -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    const glm::vec3 thighDirection = reach * std::cos(angle) + across * std::sin(angle);
    const glm::vec3 knee = hip + thighDirection * thighLength;
    // The shin aims at the clamped foot point. When the distance was clamped, this point differs
    // from the target.
    const glm::vec3 shinDirection = glm::normalize(hip + reach * distance - knee);

    const glm::vec3 thighRest = glm::normalize(shin.head - upLeg.head);
    const glm::vec3 shinRest = glm::normalize(foot.head - shin.head);
    // Each bone's world rotation takes its rest direction, with Z as reference, onto the solved
    // direction, with the knee hint as reference, so the knee faces along the toes.
    const glm::quat thighWorld = align(thighRest, Z, thighDirection, kneeHint);
    const glm::quat shinWorld = align(shinRest, Z, shinDirection, kneeHint);
    // Each line undoes the parent's world rotation. When Hips is the thigh's only rotated
    // ancestor, the chain's world rotations come out as thighWorld, shinWorld and footTurn.
    r[index("UpLeg")] = glm::inverse(pelvis) * thighWorld;
    r[index("Leg")] = glm::inverse(thighWorld) * shinWorld;
    r[index("Foot")] = glm::inverse(shinWorld) * footTurn;
}
