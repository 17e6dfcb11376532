#pragma once

#include "tools/animgen/Pose.h"
#include "tools/assetkit/Skeleton.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <vector>

// Turns a Pose into joint rotations for a skeleton whose rest rotations are
// all the identity; planted legs are solved so their feet stay put however
// the hips move.
class PoseSolver
{
public:
    explicit PoseSolver(const assetkit::Skeleton &skeleton);

    struct Result
    {
        std::vector<glm::quat> rotations; // per bone, local
        glm::vec3 hipsTranslation;
    };

    Result solve(const Pose &pose) const;

    const assetkit::Skeleton &skeleton() const { return m_skeleton; }

private:
    void solveArm(const ArmPose &arm, bool right, std::vector<glm::quat> &rotations) const;
    void solveLeg(const LegPose &leg, bool right, glm::vec3 hips, glm::quat pelvis, std::vector<glm::quat> &rotations) const;
    int bone(const char *name) const;

    const assetkit::Skeleton &m_skeleton;
};
