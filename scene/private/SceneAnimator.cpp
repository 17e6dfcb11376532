/*
 * Advances every animation player in a scene tree by one frame and writes the resulting
 * presentation transforms. advance takes a fresh frame number, gathers the nodes that hold players
 * and walks each node's player stack in order: it detaches finished slots, collects fired events
 * and blends each weighted player into its target nodes through apply. beginFrame resets a node to
 * its model transform the first time a frame touches it, so later players blend on top.
 * Constraints run after the animated transforms are written, and m_animatedNodes lets the next
 * call clear nodes it no longer animates.
 */
#include "SceneAnimator.h"

#include "AnimationBinding.h"

#include "scene/LookAtConstraint.h"
#include "scene/SceneNode.h"

#include <glm/common.hpp>

#include <atomic>

namespace {
// Frame numbers are unique over all scenes, so a node moved between scenes
// never mistakes another scene's frame for the current one.
std::uint64_t nextFrame()
{
    // Pre-incremented from 0, so the first frame number is 1; the atomic keeps numbers distinct
    // when scenes advance on different threads.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

} // namespace

// Pre-order and depth-first: a node is listed before its children, so holders are processed in
// tree order.
void SceneAnimator::collectHolders(const std::shared_ptr<SceneNode> &node,
                                   std::vector<std::shared_ptr<SceneNode>> &holders)
{
    if (!node->m_players.empty())
        holders.push_back(node);
    for (const auto &child : node->children())
        collectHolders(child, holders);
}

void SceneAnimator::beginFrame(const std::shared_ptr<SceneNode> &node, std::uint64_t frame,
                               std::vector<std::shared_ptr<SceneNode>> &touched)
{
    // Only the first call in a frame resets the node; later calls keep what earlier players and
    // constraints have already blended in.
    if (node->m_animationFrame == frame)
        return;
    node->m_animationFrame = frame;
    node->m_animatedPosition = node->m_position;
    node->m_animatedOrientation = node->m_orientation;
    node->m_animatedScale = node->m_scale;
    touched.push_back(node);
}

std::vector<AnimationPlayer::Callback> SceneAnimator::advance(SceneNode &root, double now)
{
    const std::uint64_t frame = nextFrame();
    std::vector<AnimationPlayer::Callback> fired;
    std::vector<std::shared_ptr<SceneNode>> touched;

    std::vector<std::shared_ptr<SceneNode>> nodes;
    // Holders are gathered before any stack changes; shared_from_this needs root to be owned by a
    // shared_ptr.
    collectHolders(root.shared_from_this(), nodes);
    for (const auto &holder : nodes) {
        auto &stack = holder->m_players;
        // i advances only for a slot that stays; after detachSlot the same index is examined
        // again.
        for (size_t i = 0; i < stack.size();) {
            const std::shared_ptr<AnimationPlayer> player = stack[i].player;
            // A slot marked removed stays on the stack, still blended by its weight, until its
            // player has ended, but it no longer collects events.
            if (stack[i].removed && player->hasEnded(now)) {
                holder->detachSlot(i);
                continue;
            }
            if (!stack[i].removed) {
                player->collectEvents(now, fired);
                // A completed player with no forward fill is detached after its events are
                // collected and before it is applied.
                if (player->m_removedOnCompletion && player->m_playing && !player->m_stopping
                    && !player->m_fillsForward && player->localTime(now) >= player->activeDuration()) {
                    holder->detachSlot(i);
                    continue;
                }
            }
            const double weight = player->weight(now);
            if (weight > 0.0 && player->m_binding)
                apply(*player, weight, now, frame, touched);
            // Checked after applying, so the last frame of a stop ramp is still drawn.
            if (player->stopRampDone(now))
                player->stop();
            ++i;
        }
    }
    // Each touched node gets its final blend written once, after all stacks, and before
    // constraints read presentation transforms.
    for (const auto &node : touched)
        node->setAnimatedTransform(node->m_animatedPosition, node->m_animatedOrientation, node->m_animatedScale);
    applyConstraints(root, frame, touched);
    for (const auto &weak : m_animatedNodes) {
        const auto node = weak.lock();
        if (node && node->m_animationFrame != frame)
            node->clearAnimatedTransform();
    }
    // Remembers this frame's nodes so the next call can clear those it no longer animates.
    m_animatedNodes.assign(touched.begin(), touched.end());
    return fired;
}

void SceneAnimator::apply(AnimationPlayer &player, double weight, double now, std::uint64_t frame,
                          std::vector<std::shared_ptr<SceneNode>> &touched)
{
    const auto t = float(player.sampleTime(now));
    const auto w = float(weight);
    for (const AnimationBinding::Target &target : player.m_binding->targets) {
        const auto node = target.node.lock();
        if (!node)
            continue;
        beginFrame(node, frame, touched);
        // glm::mix weights the sample by w: with w 0.25, a position (0,0,0) and a sample (4,0,0)
        // give (1,0,0).
        if (target.translation)
            node->m_animatedPosition = glm::mix(node->m_animatedPosition, target.translation->sampleVec3(t), w);
        if (target.rotation) {
            const glm::quat sample = target.rotation->sampleQuat(t);
            // Full weight takes the sample outright; otherwise the slerp from the orientation
            // blended so far is normalised.
            node->m_animatedOrientation = w >= 1.0f ? sample
                                                    : glm::normalize(glm::slerp(node->m_animatedOrientation, sample, w));
        }
        if (target.scale)
            node->m_animatedScale = glm::mix(node->m_animatedScale, target.scale->sampleVec3(t), w);
    }
}

void SceneAnimator::applyConstraints(SceneNode &root, std::uint64_t frame,
                                     std::vector<std::shared_ptr<SceneNode>> &touched)
{
    root.enumerate([&](const std::shared_ptr<SceneNode> &node, bool &) {
        for (const auto &constraint : node->m_constraints) {
            // Every node of the tree is visited, animated or not; a null constraint or one whose
            // target is gone is skipped.
            const auto target = constraint ? constraint->target.lock() : nullptr;
            if (!target)
                continue;
            // A constrained node joins touched too, so the next call clears it if neither a player
            // nor a constraint reaches it then.
            beginFrame(node, frame, touched);
            // Column 3 of the world matrix is the target's presented position.
            const glm::vec3 at(target->presentationWorldTransform()[3]);
            if (const auto orientation = node->orientationLookingAt(at, glm::vec3(0, 1, 0), glm::vec3(0, 0, -1),
                                                                    SceneNode::Pose::presentation))
                node->m_animatedOrientation = *orientation;
            // Written at once, so nodes visited later see this orientation through their
            // presentation pose.
            node->setAnimatedTransform(node->m_animatedPosition, node->m_animatedOrientation, node->m_animatedScale);
        }
    });
}
