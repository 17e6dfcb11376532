#include "Skin.h"

#include "SceneNode.h"

Skin::Skin(std::vector<std::weak_ptr<SceneNode>> joints, std::vector<glm::mat4> inverseBindMatrices)
    : m_joints(std::move(joints))
    , m_inverseBind(std::move(inverseBindMatrices))
{
    m_inverseBind.resize(m_joints.size(), glm::mat4(1.0f));
}

void Skin::jointMatrices(const SceneNode &meshNode, std::vector<glm::mat4> &out) const
{
    const glm::mat4 toMesh = glm::inverse(meshNode.presentationWorldTransform());
    out.resize(m_joints.size());
    for (size_t i = 0; i < m_joints.size(); ++i) {
        const auto joint = m_joints[i].lock();
        out[i] = joint ? toMesh * joint->presentationWorldTransform() * m_inverseBind[i] : glm::mat4(1.0f);
    }
}
