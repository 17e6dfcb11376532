#pragma once

#include "scene/BoundingBox.h"

#include <QStringList>

#include <memory>

class Scene;
class SceneNode;

// Finding the avatar in a loaded scene and measuring it for the camera.
class AvatarFraming
{
public:
    // Tried in this order; the first name found anywhere below the root wins.
    static QStringList avatarRootNames();

    // The skeleton root by name, else the first node (depth-first) with a
    // geometry or children, else nothing.
    static std::shared_ptr<SceneNode> findAvatarRoot(const SceneNode &root);
    // Gives the avatar root a look-at constraint without a target (it keeps
    // the node's orientation until a target is set).
    static void setupAvatarConstraints(Scene &scene);
    // The world-space box around every geometry below the node; the node's
    // own box when there is none.
    static BoundingBox visibleBoundingBox(const SceneNode &node);
};
