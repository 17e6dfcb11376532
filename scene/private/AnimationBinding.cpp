/*
 * Resolves a clip's channels against the holder's subtree by node name, giving one Target per node
 * with at most one sampler per path.
 */
#include "AnimationBinding.h"

#include "scene/SceneNode.h"

#include <QHash>

std::unique_ptr<AnimationBinding> AnimationBinding::bind(SceneNode &holder, const AnimationClip &clip)
{
    QHash<QString, std::shared_ptr<SceneNode>> byName;
    // The first node remembered under a name wins, and unnamed nodes can never be targeted; the
    // holder is remembered before its descendants, so it wins a name clash with any of them.
    const auto remember = [&](const std::shared_ptr<SceneNode> &node) {
        if (!node->name().isEmpty() && !byName.contains(node->name()))
            byName.insert(node->name(), node);
    };
    remember(holder.shared_from_this());
    holder.enumerate([&](const std::shared_ptr<SceneNode> &node, bool &) { remember(node); });

    auto binding = std::make_unique<AnimationBinding>();
    QHash<const SceneNode *, size_t> targetIndex;
    for (const AnimationClip::Channel &channel : clip.channels) {
        // A sampler index outside samplers drops the channel instead of indexing past the end.
        if (channel.path == AnimationClip::Path::weights || channel.sampler < 0
            || channel.sampler >= clip.samplerCount())
            continue;
        const auto node = byName.value(channel.targetName);
        if (!node)
            continue;
        auto found = targetIndex.constFind(node.get());
        if (found == targetIndex.cend()) {
            found = targetIndex.insert(node.get(), binding->targets.size());
            binding->targets.push_back({node, nullptr, nullptr, nullptr});
        }
        Target &target = binding->targets[*found];
        // The pointer points into clip.samplers, so the clip must outlive the binding; a second
        // channel for the same node and path replaces the first one's sampler.
        const AnimationClip::Sampler *sampler = &clip.samplers[size_t(channel.sampler)];
        switch (channel.path) {
        case AnimationClip::Path::translation:
            target.translation = sampler;
            break;
        case AnimationClip::Path::rotation:
            target.rotation = sampler;
            break;
        case AnimationClip::Path::scale:
            target.scale = sampler;
            break;
        case AnimationClip::Path::weights:
            break;
        }
    }
    return binding;
}
