#pragma once

#include "scene/AnimationPlayer.h"

#include <cstdint>
#include <memory>
#include <vector>

class SceneNode;

// Evaluates the animation players of one scene tree per frame and writes the
// nodes' presentation transforms: each animated node starts from its model
// transform, and the players of each node are applied in stack order
// (translation and scale mixed, rotation slerped by the player's weight).
class SceneAnimator
{
public:
    std::vector<AnimationPlayer::Callback> advance(SceneNode &root, double now);

private:
    void apply(AnimationPlayer &player, double weight, double now, std::uint64_t frame,
               std::vector<std::shared_ptr<SceneNode>> &touched);
    static void collectHolders(const std::shared_ptr<SceneNode> &node,
                               std::vector<std::shared_ptr<SceneNode>> &holders);
    static void beginFrame(const std::shared_ptr<SceneNode> &node, std::uint64_t frame,
                           std::vector<std::shared_ptr<SceneNode>> &touched);
    static void applyConstraints(SceneNode &root, std::uint64_t frame,
                                 std::vector<std::shared_ptr<SceneNode>> &touched);

    std::vector<std::weak_ptr<SceneNode>> m_animatedNodes;
};
