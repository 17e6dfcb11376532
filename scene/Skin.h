#pragma once

#include "BoundingBox.h"
#include "SceneNode.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <vector>

// A glTF skin: the joint nodes a skinned geometry follows and their inverse
// bind matrices. Joints are held weakly: they live in the same tree as the
// skinned node, which may hang below one of them.
class Skin
{
public:
    Skin(std::vector<std::weak_ptr<SceneNode>> joints, std::vector<glm::mat4> inverseBindMatrices);

    const std::vector<std::weak_ptr<SceneNode>> &joints() const { return m_joints; }
    const std::vector<glm::mat4> &inverseBindMatrices() const { return m_inverseBind; }
    std::size_t jointCount() const { return m_joints.size(); }

    // glTF's skinning matrices in world space, world(joint) x inverseBind,
    // in the given pose: they take a bind-pose vertex straight to the world,
    // so the skinned node's own transform does not move the vertices. A
    // joint that no longer exists holds its vertices where the node that
    // carries the skin (meshNode) puts them.
    void jointMatrices(const SceneNode &meshNode, std::vector<glm::mat4> &out,
                       SceneNode::Pose pose = SceneNode::Pose::presentation) const;

    // The world box of a skinned element under the matrices of
    // jointMatrices: the boxes of the vertices each joint pulls (the
    // element's jointBounds, or those of a morph of it) moved by their
    // matrices, and the box of those that follow no joint (its
    // unweightedBounds) moved by the node's world transform `model`.
    static BoundingBox bounds(const std::vector<BoundingBox> &jointBounds, const BoundingBox &unweightedBounds,
                              const std::vector<glm::mat4> &jointMatrices, const glm::mat4 &model);

private:
    std::vector<std::weak_ptr<SceneNode>> m_joints;
    std::vector<glm::mat4> m_inverseBind;
};
