#pragma once

#include <memory>

class SceneNode;

// Turns its node's -Z axis towards a target node. Without a target it leaves
// the node as it is.
class LookAtConstraint
{
public:
    std::weak_ptr<SceneNode> target;
    bool gimbalLockEnabled = false; // keeps the node's up axis upright
};
