/*
 * Loads a model once and poses it on demand for reading back on the CPU. The constructor collects
 * every node and geometry element pair. pose attaches a fresh player for the clip and advances the
 * scene to the requested time. surface and sampledVertices both walk the parts through
 * forEachVertex, skinning each vertex by its joint matrices, so they reflect the most recent pose
 * call.
 */
#include "tools/animpreview/PosedAvatar.h"

#include "scene/AnimationPlayer.h"
#include "scene/Geometry.h"
#include "scene/GeometryElement.h"
#include "scene/GltfLoader.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/Skin.h"

#include "platform/MediaClock.h"

#include <glm/mat4x4.hpp>

namespace {
const QString playerKey = QStringLiteral("preview");
} // namespace

PosedAvatar::PosedAvatar(const QString &modelPath)
    : m_scene(GltfLoader(loadTimeoutSeconds).loadScene(modelPath))
{
    // Each element of a node's geometry becomes its own part.
    m_scene->rootNode()->enumerate([this](const std::shared_ptr<SceneNode> &node, bool &) {
        if (const auto &geometry = node->geometry()) {
            for (const auto &element : geometry->elements())
                m_parts.push_back({node, element});
        }
    });
}

PosedAvatar::~PosedAvatar() = default;

void PosedAvatar::pose(const std::shared_ptr<const AnimationClip> &clip, double seconds)
{
    const std::shared_ptr<SceneNode> &root = m_scene->rootNode();
    // A clock of our own: the same time gives the same pose on every run.
    ManualMediaClock clock(0.0);
    const auto player = AnimationPlayer::make(clip);
    // The clip plays once. Filling forward holds the final pose when the time is at or past the
    // end.
    player->setRepeatCount(1);
    player->setFillsForward(true); // the last moment too
    root->addAnimationPlayer(player, playerKey); // in place of the previous one
    player->play();
    // The scene advances from the new player's start, so the pose matches the clip at exactly that
    // time.
    m_scene->advanceAnimations(seconds);
}

template <typename Visit>
void PosedAvatar::forEachVertex(const Part &part, std::size_t stride, Visit &&visit)
{
    const GeometryElement &element = *part.element;
    const glm::mat4 &world = part.node->presentationWorldTransform();
    std::vector<glm::mat4> joints;
    const bool skinned = element.isSkinned() && part.node->skin();
    if (skinned)
        part.node->skin()->jointMatrices(*part.node, joints, SceneNode::Pose::presentation);
    for (std::size_t v = 0; v < element.positions.size(); v += stride) {
        const glm::vec4 rest(element.positions[v], 1.0f);
        if (!skinned) {
            visit(glm::vec3(world * rest));
            continue;
        }
        glm::vec4 moved(0.0f);
        float total = 0.0f;
        // Up to four influences. Zero weights and joint indices outside the matrix list are
        // skipped.
        for (int k = 0; k < 4; ++k) {
            const float weight = element.jointWeights[v][k];
            const std::size_t joint = element.joints[v][k];
            if (weight <= 0.0f || joint >= joints.size())
                continue;
            moved += (joints[joint] * rest) * weight;
            total += weight;
        }
        // The result is divided by the weights that remain. Weights 0.6 and 0.2 with the rest
        // skipped give a divisor of 0.8. With none left, the vertex falls back to the node's world
        // transform.
        visit(total > 0.0f ? glm::vec3(moved) / total : glm::vec3(world * rest));
    }
}

PosedAvatar::Surface PosedAvatar::surface() const
{
    Surface surface;
    for (const Part &part : m_parts) {
        // This offset shifts the element's own indices into the combined position list.
        const auto first = std::uint32_t(surface.positions.size());
        // The stride is 1 here because the indices refer to every vertex.
        forEachVertex(part, 1, [&](const glm::vec3 &position) { surface.positions.push_back(position); });
        for (const std::uint32_t index : part.element->indices)
            surface.indices.push_back(first + index);
    }
    return surface;
}

std::vector<glm::vec3> PosedAvatar::sampledVertices(std::size_t stride) const
{
    std::vector<glm::vec3> sampled;
    for (const Part &part : m_parts)
        forEachVertex(part, stride, [&](const glm::vec3 &position) { sampled.push_back(position); });
    return sampled;
}
