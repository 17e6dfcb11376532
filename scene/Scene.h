#pragma once

#include "AnimationPlayer.h"

#include <memory>
#include <vector>

class SceneAnimator;
class SceneNode;

// A scene tree with its animation state. The loader builds one per model
// file; views show one at a time.
class Scene
{
public:
    static std::shared_ptr<Scene> make();
    Scene();
    ~Scene();
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    const std::shared_ptr<SceneNode> &rootNode() const { return m_root; }

    // Evaluates every animation player in the tree at clock time now and
    // updates the presentation transforms. Returns the callbacks of the
    // animation events crossed since the previous call, in order; the caller
    // runs them after the frame (the views queue them on the main thread).
    std::vector<AnimationPlayer::Callback> advanceAnimations(double now);

private:
    std::shared_ptr<SceneNode> m_root;
    std::unique_ptr<SceneAnimator> m_animator;
};
