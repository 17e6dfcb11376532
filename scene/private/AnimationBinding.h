#pragma once

#include "scene/AnimationClip.h"

#include <memory>
#include <vector>

class SceneNode;

// A clip's channels resolved to the nodes of one subtree by name, grouped per
// node. Made when a player is added to a node.
struct AnimationBinding
{
    struct Target
    {
        std::weak_ptr<SceneNode> node;
        const AnimationClip::Sampler *translation = nullptr;
        const AnimationClip::Sampler *rotation = nullptr;
        const AnimationClip::Sampler *scale = nullptr;
    };
    std::vector<Target> targets;

    // Channels whose name no node of the subtree (holder included) carries,
    // and weight channels, are left out.
    static std::unique_ptr<AnimationBinding> bind(SceneNode &holder, const AnimationClip &clip);
};
