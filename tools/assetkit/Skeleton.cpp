/*
 * Builds the 54-bone rest skeleton from a BodyProportions in a fixed order: spine and head, two
 * eyes, the left arm with its hand, the right arm, the left leg and the right leg. Right-side
 * bones are the left ones with x negated. Each bone's head is a world-space joint, and its parent
 * is always added before it, which localTranslation and GltfWriter::addSkeleton rely on.
 */
#include "tools/assetkit/Skeleton.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <array>
#include <cmath>

namespace assetkit {

namespace {
glm::vec3 mirrored(glm::vec3 value, bool right)
{
    // Only x flips, mirroring the point across the body's centre plane.
    return right ? glm::vec3(-value.x, value.y, value.z) : value;
}
} // namespace

glm::vec3 Skeleton::leftArmDirection(const BodyProportions &body)
{
    const float angle = glm::radians(body.armDownDegrees);
    // With armDownDegrees 48 this is about (0.669, -0.743, 0): outward to +x and downward, within
    // the xy plane.
    return glm::vec3(std::cos(angle), -std::sin(angle), 0.0f);
}

int Skeleton::add(const std::string &name, int parent, glm::vec3 head, glm::vec3 tail)
{
    m_bones.push_back(Bone{name, parent, head, tail});
    return int(m_bones.size()) - 1;
}

int Skeleton::find(std::string_view name) const
{
    for (std::size_t i = 0; i < m_bones.size(); ++i) {
        if (m_bones[i].name == name)
            return int(i);
    }
    return -1;
}

glm::vec3 Skeleton::localTranslation(int index) const
{
    const Bone &b = bone(index);
    // A root's translation is its world head. Any other bone subtracts its parent's head, which
    // works because every rest rotation is the identity.
    return b.parent < 0 ? b.head : b.head - bone(b.parent).head;
}

Skeleton Skeleton::build(const BodyProportions &body)
{
    Skeleton s;
    const glm::vec3 hips(0.0f, body.hipsY, 0.0f);
    const glm::vec3 spine(0.0f, body.spineY, -0.004f);
    const glm::vec3 spine1(0.0f, body.spine1Y, -0.010f);
    const glm::vec3 spine2(0.0f, body.spine2Y, -0.012f);
    const glm::vec3 neck(0.0f, body.neckY, -0.016f);
    const glm::vec3 head(0.0f, body.headY, -0.006f);
    const glm::vec3 headTop(0.0f, body.headCenter.y + body.headRadii.y, body.headCenter.z);

    // Each spine bone's tail is the next bone's head; Head's tail is the top of the skull.
    const int hipsIndex = s.add("Hips", -1, hips, spine);
    const int spineIndex = s.add("Spine", hipsIndex, spine, spine1);
    const int spine1Index = s.add("Spine1", spineIndex, spine1, spine2);
    const int spine2Index = s.add("Spine2", spine1Index, spine2, neck);
    const int neckIndex = s.add("Neck", spine2Index, neck, head);
    const int headIndex = s.add("Head", neckIndex, head, headTop);
    // Eye bones point straight forward and are one eye radius long.
    const glm::vec3 eyeForward(0.0f, 0.0f, body.eyeRadius);
    s.add("LeftEye", headIndex, body.eyeCenter, body.eyeCenter + eyeForward);
    s.add("RightEye", headIndex, mirrored(body.eyeCenter, true), mirrored(body.eyeCenter, true) + eyeForward);

    const glm::vec3 along = leftArmDirection(body);
    // At rest the palm faces down and in; the thumb is on the front (+z).
    const glm::vec3 palm = glm::normalize(glm::vec3(along.y, -along.x, 0.0f));
    const glm::vec3 front(0.0f, 0.0f, 1.0f);

    for (const bool right : {false, true}) {
        const std::string side = right ? "Right" : "Left";
        const auto m = [right](glm::vec3 v) { return mirrored(v, right); };
        // These points are built for the left side and passed through m, so the right side gets
        // the same values with x negated.
        const glm::vec3 clavicle(body.clavicleX, body.shoulderY + 0.008f, -0.014f);
        const glm::vec3 shoulder(body.shoulderX, body.shoulderY, -0.02f);
        const glm::vec3 elbow = shoulder + along * body.upperArmLength;
        const glm::vec3 wrist = elbow + along * body.foreArmLength;
        const glm::vec3 knuckles = wrist + along * body.palmLength;

        // Shoulders hang from Spine2 and chain to Arm, ForeArm and Hand, which ends at the
        // knuckles.
        const int shoulderIndex = s.add(side + "Shoulder", spine2Index, m(clavicle), m(shoulder));
        const int armIndex = s.add(side + "Arm", shoulderIndex, m(shoulder), m(elbow));
        const int foreArmIndex = s.add(side + "ForeArm", armIndex, m(elbow), m(wrist));
        const int handIndex = s.add(side + "Hand", foreArmIndex, m(wrist), m(knuckles));

        struct Finger
        {
            const char *name;
            float across;                  // towards the thumb side
            float spread;                  // fan angle, degrees
            std::array<float, 3> lengths;  // the three segments
        };
        const float k = body.fingerScale;
        const std::array<Finger, 4> fingers{{
            {"Index", 0.021f, 7.0f, {0.029f, 0.021f, 0.019f}},
            {"Middle", 0.007f, 1.0f, {0.032f, 0.023f, 0.020f}},
            {"Ring", -0.007f, -5.0f, {0.030f, 0.021f, 0.019f}},
            {"Pinky", -0.020f, -11.0f, {0.024f, 0.017f, 0.016f}},
        }};
        for (const Finger &finger : fingers) {
            const float spread = glm::radians(finger.spread);
            // The fan turns within the plane of along and front, so a positive spread leans the
            // finger forward.
            const glm::vec3 direction = glm::normalize(along * std::cos(spread) + front * std::sin(spread));
            // The finger base sits across the knuckles by its across value and is pulled back
            // towards the wrist by a quarter of that size. Index with k = 1 starts 0.021 forward
            // and 0.00525 back.
            glm::vec3 joint = knuckles + front * (finger.across * k) - along * (std::abs(finger.across) * 0.25f * k);
            int parent = handIndex;
            for (int segment = 0; segment < 3; ++segment) {
                const glm::vec3 next = joint + direction * (finger.lengths[std::size_t(segment)] * k);
                // Each segment hangs from the previous one, giving names such as LeftHandIndex1 to
                // LeftHandIndex3.
                parent = s.add(side + "Hand" + finger.name + std::to_string(segment + 1), parent, m(joint), m(next));
                joint = next;
            }
        }
        // The thumb leaves the palm near the wrist, pointing forward and along.
        const glm::vec3 thumbDirection = glm::normalize(along * 0.55f + front * 0.72f + palm * 0.42f);
        glm::vec3 joint = wrist + along * (0.022f * k) + front * (0.016f * k) + palm * (0.008f * k);
        int parent = handIndex;
        const std::array<float, 3> thumbLengths{0.030f, 0.026f, 0.022f};
        for (int segment = 0; segment < 3; ++segment) {
            // The first segment follows thumbDirection; each later segment adds another quarter of
            // along, curling the thumb towards the hand's direction.
            const glm::vec3 bend = glm::normalize(thumbDirection + along * (0.25f * float(segment)));
            const glm::vec3 next = joint + bend * (thumbLengths[std::size_t(segment)] * k);
            parent = s.add(side + "HandThumb" + std::to_string(segment + 1), parent, m(joint), m(next));
            joint = next;
        }
    }

    // Both legs hang from Hips. Only the x offsets taken from upLegX differ between builds, and
    // the toe and tip heights are fixed.
    for (const bool right : {false, true}) {
        const std::string side = right ? "Right" : "Left";
        const auto m = [right](glm::vec3 v) { return mirrored(v, right); };
        const glm::vec3 upLeg(body.upLegX, body.upLegY, 0.0f);
        const glm::vec3 knee(body.upLegX + 0.004f, body.kneeY, 0.010f);
        const glm::vec3 ankle(body.upLegX + 0.007f, body.ankleY, -0.018f);
        const glm::vec3 toe(body.upLegX + 0.010f, 0.024f, 0.100f);
        const glm::vec3 toeTip(body.upLegX + 0.012f, 0.024f, 0.170f);
        const int upLegIndex = s.add(side + "UpLeg", hipsIndex, m(upLeg), m(knee));
        const int legIndex = s.add(side + "Leg", upLegIndex, m(knee), m(ankle));
        const int footIndex = s.add(side + "Foot", legIndex, m(ankle), m(toe));
        s.add(side + "ToeBase", footIndex, m(toe), m(toeTip));
    }
    return s;
}

} // namespace assetkit
