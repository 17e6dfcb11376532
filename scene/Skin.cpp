/*
 * Turns a skin's joints and inverse bind matrices into per-joint world matrices, which bounds then
 * pairs index for index with an element's joint boxes to give the element's world box.
 */
#include "Skin.h"

#include "SceneNode.h"

#include <algorithm>

Skin::Skin(std::vector<std::weak_ptr<SceneNode>> joints, std::vector<glm::mat4> inverseBindMatrices)
    : m_joints(std::move(joints))
    , m_inverseBind(std::move(inverseBindMatrices))
{
    // Pads with identity or truncates so that each joint has exactly one matrix: 3 joints with 2
    // matrices give joint 2 the identity.
    m_inverseBind.resize(m_joints.size(), glm::mat4(1.0f));
}

void Skin::jointMatrices(const SceneNode &meshNode, std::vector<glm::mat4> &out, SceneNode::Pose pose) const
{
    out.resize(m_joints.size());
    for (size_t i = 0; i < m_joints.size(); ++i) {
        const auto joint = m_joints[i].lock();
        out[i] = joint ? joint->worldTransform(pose) * m_inverseBind[i] : meshNode.worldTransform(pose);
    }
}

BoundingBox Skin::bounds(const std::vector<BoundingBox> &jointBounds, const BoundingBox &unweightedBounds,
                         const std::vector<glm::mat4> &jointMatrices, const glm::mat4 &model)
{
    BoundingBox box = unweightedBounds.transformed(model);
    // Taking the shorter count means neither vector is read past its end.
    const std::size_t joints = std::min(jointBounds.size(), jointMatrices.size());
    for (std::size_t j = 0; j < joints; ++j) {
        if (!jointBounds[j].isEmpty())
            box.add(jointBounds[j].transformed(jointMatrices[j]));
    }
    return box;
}
