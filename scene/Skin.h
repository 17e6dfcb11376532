#pragma once

#include <glm/mat4x4.hpp>

#include <memory>
#include <vector>

class SceneNode;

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

    // glTF's joint matrices for the node that carries this skin:
    // inverse(world(meshNode)) x world(joint) x inverseBind, in the animated
    // pose. The skinned node's own transform therefore does not move the
    // vertices. A joint that no longer exists gives the identity.
    void jointMatrices(const SceneNode &meshNode, std::vector<glm::mat4> &out) const;

private:
    std::vector<std::weak_ptr<SceneNode>> m_joints;
    std::vector<glm::mat4> m_inverseBind;
};
