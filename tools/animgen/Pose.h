#pragma once

#include <glm/vec3.hpp>

// A body pose in the terms an animator thinks in. Angles are degrees; the
// avatar faces +z and its left is +x. Trunk angles are (bend forward, turn
// to the avatar's left, tilt to its left).
struct ArmPose
{
    float shrug = 0.0f;   // shoulder raised
    float reach = 0.0f;   // shoulder brought forward
    float down = 78.0f;   // arm below the horizontal, in the side plane
    float forward = 6.0f; // arm swung out of the side plane, to the front
    float twist = 0.0f;   // upper arm turned about itself (+ palm forward)
    float elbow = 14.0f;  // elbow bent
    float forearmTwist = 0.0f; // + turns the palm up
    float wristFlex = 0.0f; // hand bent towards the palm
    float wristSide = 0.0f; // hand bent towards the thumb
    float curl = 0.28f;     // fingers curled, 0 straight to 1 a fist
    float indexCurl = -1.0f; // the index finger alone (pointing); < 0 follows curl
    float thumb = 0.2f;     // thumb curled across the palm
    float spread = 0.0f;    // fingers fanned
};

struct LegPose
{
    // Planted legs reach their foot's place with the knee pointing along the
    // toes; free legs (in the air) are posed by their joint angles.
    bool planted = true;
    glm::vec3 foot{0.0f}; // ankle moved from its place at rest (metres; +x outwards)
    float footYaw = 0.0f; // toes turned out
    float footPitch = 0.0f; // toes raised
    float toe = 0.0f;     // toes bent up
    float hipFlex = 0.0f, hipAbduct = 0.0f, hipTwist = 0.0f, knee = 0.0f;
};

struct Pose
{
    glm::vec3 hips{0.0f};   // hips moved from their place at rest (metres)
    glm::vec3 pelvis{0.0f}; // rotation of the hips
    glm::vec3 spine{0.0f};
    glm::vec3 chest{0.0f};  // shared by the two upper spine joints
    glm::vec3 neck{0.0f};
    glm::vec3 head{0.0f};
    ArmPose left, right;
    LegPose leftLeg, rightLeg;
};
