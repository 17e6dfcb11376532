#pragma once

#include <glm/vec3.hpp>

#include <string>

namespace assetkit {

// The measures of one body build, in metres, standing on y = 0 and facing +z;
// the character's left is +x. Both builds share the hip height and the legs,
// so that an animation's "Hips" translation fits either of them.
struct BodyProportions
{
    std::string name;

    // Spine joints (x = 0).
    float hipsY = 0.96f;
    float spineY = 1.05f;
    float spine1Y = 1.16f;
    float spine2Y = 1.27f;
    float neckY = 1.445f;
    float headY = 1.510f;

    // Skull: an ellipsoid-like shape around headCenter.
    glm::vec3 headCenter{0.0f, 1.615f, 0.012f};
    glm::vec3 headRadii{0.095f, 0.106f, 0.100f};
    float jawWidth = 0.80f;     // chin width relative to the skull at the cheeks
    float chinDrop = 0.006f;    // how far the chin reaches below the skull

    // Left eye (the right one mirrors it).
    glm::vec3 eyeCenter{0.037f, 1.611f, 0.090f};
    float eyeRadius = 0.0190f;

    // Arms in the rest pose (an A pose): LeftShoulder at clavicleX, the
    // shoulder joint LeftArm at shoulderX, the arm pointing armDownDegrees
    // below the horizontal.
    float clavicleX = 0.03f;
    float shoulderX = 0.185f;
    float shoulderY = 1.415f;
    float armDownDegrees = 48.0f;
    float upperArmLength = 0.265f;
    float foreArmLength = 0.245f;
    float palmLength = 0.085f;
    float fingerScale = 1.0f;

    // Legs.
    float upLegX = 0.088f;
    float upLegY = 0.915f;
    float kneeY = 0.50f;
    float ankleY = 0.085f;

    // Flesh: radii of the torso and limbs.
    float neckRadius = 0.047f;
    glm::vec3 chestRadii{0.156f, 0.110f, 0.106f};
    glm::vec3 waistRadii{0.140f, 0.100f, 0.095f};
    glm::vec3 pelvisRadii{0.142f, 0.100f, 0.100f};
    float shoulderRadius = 0.052f;
    float upperArmRadius = 0.047f;
    float elbowRadius = 0.036f;
    float wristRadius = 0.027f;
    float thighRadius = 0.078f;
    float kneeRadius = 0.050f;
    float calfRadius = 0.052f;
    float ankleRadius = 0.034f;

    bool isFeminine = false;

    static BodyProportions masculine();
    static BodyProportions feminine();
};

} // namespace assetkit
