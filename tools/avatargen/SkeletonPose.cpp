/*
 * Holds a local rotation and translation for each bone, starting from identity rotations and the
 * skeleton's rest translations. Callers can overwrite them by bone name, either directly or from
 * an animation clip. They are composed parent-first into skinning matrices. Names the skeleton
 * does not find are silently ignored.
 */
#include "tools/avatargen/SkeletonPose.h"

#include <glm/gtc/matrix_transform.hpp>

SkeletonPose::SkeletonPose(const assetkit::Skeleton &skeleton)
    : m_skeleton(skeleton), m_rotations(std::size_t(skeleton.size()), glm::quat(1.0f, 0.0f, 0.0f, 0.0f))
{
    for (int i = 0; i < skeleton.size(); ++i)
        m_translations.push_back(skeleton.localTranslation(i));
}

void SkeletonPose::setRotation(const std::string &bone, glm::quat rotation)
{
    const int index = m_skeleton.find(bone);
    if (index >= 0)
        m_rotations[std::size_t(index)] = rotation;
}

void SkeletonPose::setTranslation(const std::string &bone, glm::vec3 translation)
{
    const int index = m_skeleton.find(bone);
    if (index >= 0)
        m_translations[std::size_t(index)] = translation;
}

void SkeletonPose::sampleAnimation(const AnimationClip &clip, float time)
{
    for (const AnimationClip::Channel &channel : clip.channels) {
        const AnimationClip::Sampler &sampler = clip.samplers[std::size_t(channel.sampler)];
        const std::string bone = channel.targetName.toStdString();
        // Channels targeting anything other than rotation or translation, such as scale, are
        // skipped.
        if (channel.path == AnimationClip::Path::rotation)
            setRotation(bone, sampler.sampleQuat(time));
        else if (channel.path == AnimationClip::Path::translation)
            setTranslation(bone, sampler.sampleVec3(time));
    }
}

std::vector<glm::mat4> SkeletonPose::skinningMatrices() const
{
    std::vector<glm::mat4> world(std::size_t(m_skeleton.size()));
    std::vector<glm::mat4> result(world.size());
    for (int i = 0; i < m_skeleton.size(); ++i) {
        const glm::mat4 local = glm::translate(glm::mat4(1.0f), m_translations[std::size_t(i)]) * glm::mat4_cast(m_rotations[std::size_t(i)]);
        const int parent = m_skeleton.bone(i).parent;
        // This reads world[parent] filled earlier in the same loop, so every parent must have a
        // lower index than its children.
        world[std::size_t(i)] = parent < 0 ? local : world[std::size_t(parent)] * local;
        // The inverse bind is only a shift by minus the bone's head. It moves a bind-pose vertex
        // into the bone's frame, and the posed world transform then carries it.
        result[std::size_t(i)] = world[std::size_t(i)] * glm::translate(glm::mat4(1.0f), -m_skeleton.bone(i).head);
    }
    return result;
}
