/*
 * Owns the root node and an animator, and passes each animation advance to the animator with the
 * whole tree and the clock time.
 */
#include "Scene.h"

#include "SceneNode.h"
#include "private/SceneAnimator.h"

std::shared_ptr<Scene> Scene::make()
{
    return std::make_shared<Scene>();
}

Scene::Scene()
    : m_root(SceneNode::make())
    , m_animator(std::make_unique<SceneAnimator>())
{
}

Scene::~Scene() = default;

std::vector<AnimationPlayer::Callback> Scene::advanceAnimations(double now)
{
    return m_animator->advance(*m_root, now);
}
