#pragma once

#include "scene/AnimationClip.h"
#include "tools/assetkit/Skeleton.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <string>
#include <vector>

// A pose of the skeleton: each joint's rotation (and the hips' position),
// turned into the matrices that skin the avatar's meshes.
class SkeletonPose
{
public:
    explicit SkeletonPose(const assetkit::Skeleton &skeleton);

    void setRotation(const std::string &bone, glm::quat rotation);
    void setTranslation(const std::string &bone, glm::vec3 translation);

    // Takes the pose of an animation at a time (seconds), its joints
    // matched by name.
    void sampleAnimation(const AnimationClip &clip, float time);

    // Joint matrix per bone (world transform times inverse bind).
    std::vector<glm::mat4> skinningMatrices() const;

private:
    const assetkit::Skeleton &m_skeleton;
    std::vector<glm::quat> m_rotations;
    std::vector<glm::vec3> m_translations;
};
