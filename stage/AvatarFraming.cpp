/*
 * Finds the avatar's root node in a loaded scene, first by a fixed list of names and then by
 * structure. It attaches a target-less look-at constraint to that node and measures the visible
 * geometry for camera framing. Each step logs a warning when it falls back or fails.
 */
#include "AvatarFraming.h"

#include "platform/Log.h"
#include "scene/LookAtConstraint.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

namespace {
QString nodeName(const SceneNode &node)
{
    // An empty node name is logged as "unnamed".
    return node.name().isEmpty() ? QStringLiteral("unnamed") : node.name();
}
} // namespace

QStringList AvatarFraming::avatarRootNames()
{
    return {QStringLiteral("Armature"), QStringLiteral("Root"), QStringLiteral("Hips"),
            QStringLiteral("mixamorig:Hips"), QStringLiteral("Avatar")};
}

std::shared_ptr<SceneNode> AvatarFraming::findAvatarRoot(const SceneNode &root)
{
    // Names are tried before structure, so "Armature" wins over "Hips" when both exist. Any named
    // match wins over an earlier node that only has geometry.
    for (const QString &name : avatarRootNames()) {
        if (std::shared_ptr<SceneNode> node = root.childNamed(name))
            return node;
    }
    std::shared_ptr<SceneNode> found;
    root.enumerate([&](const std::shared_ptr<SceneNode> &node, bool &stop) {
        // The fallback takes the first node in enumeration order that has geometry or children,
        // and setting stop ends the walk there.
        if (node->geometry() || !node->children().empty()) {
            found = node;
            stop = true;
        }
    });
    return found;
}

void AvatarFraming::setupAvatarConstraints(Scene &scene)
{
    const std::shared_ptr<SceneNode> avatarRoot = findAvatarRoot(*scene.rootNode());
    // Without a root the scene is left unconstrained and only a warning is logged.
    if (!avatarRoot) {
        Log::write(QStringLiteral("   ⚠️ Could not find avatar root node for constraints"));
        return;
    }
    auto constraint = std::make_shared<LookAtConstraint>();
    constraint->gimbalLockEnabled = true;
    avatarRoot->setConstraints({constraint});
    Log::write(QStringLiteral("   ✓ Constraints applied to avatar root: ") + nodeName(*avatarRoot));
}

BoundingBox AvatarFraming::visibleBoundingBox(const SceneNode &node)
{
    // When nothing below the node has geometry, the node's own box is used instead.
    if (std::optional<BoundingBox> box = node.descendantsBoundingBox())
        return *box;
    Log::write(QStringLiteral("   ⚠️ No visible geometry found, using root bounding box"));
    return node.boundingBox();
}
