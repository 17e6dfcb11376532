#pragma once

#include "tools/assetkit/BodyProportions.h"

#include <glm/vec3.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace assetkit {

// The avatar skeleton in its rest pose. Every joint's rest rotation is the
// identity, so a joint's frame is aligned with the world axes at rest and an
// animation's rotation of a joint is its turn away from the rest pose.
class Skeleton
{
public:
    struct Bone
    {
        std::string name;
        int parent = -1;
        glm::vec3 head{0.0f}; // the joint, in world space
        glm::vec3 tail{0.0f}; // where the bone ends (its child joint or its tip)
    };

    static Skeleton build(const BodyProportions &body);

    const std::vector<Bone> &bones() const { return m_bones; }
    const Bone &bone(int index) const { return m_bones[std::size_t(index)]; }
    int find(std::string_view name) const; // -1 when absent
    int size() const { return int(m_bones.size()); }

    // The joint's translation relative to its parent joint.
    glm::vec3 localTranslation(int index) const;

    // Direction in which the left arm points at rest (the right one mirrors x).
    static glm::vec3 leftArmDirection(const BodyProportions &body);

private:
    int add(const std::string &name, int parent, glm::vec3 head, glm::vec3 tail);

    std::vector<Bone> m_bones;
};

} // namespace assetkit
