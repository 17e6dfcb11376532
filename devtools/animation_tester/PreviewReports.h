#pragma once

#include <QMetaType>

#include <memory>
#include <vector>

class AnimationPlayer;
class Scene;
class SceneNode;

// What a scene preview reports to its owner after a model load: the scene
// (the model or the placeholder) and its node named "Armature", when it has one.
struct PreviewScene
{
    std::shared_ptr<Scene> scene;
    std::shared_ptr<SceneNode> armature;
};

// The players a preview attached for one animation file, in the file's order.
struct PreviewPlayers
{
    std::vector<std::shared_ptr<AnimationPlayer>> players;
};

Q_DECLARE_METATYPE(PreviewScene)
Q_DECLARE_METATYPE(PreviewPlayers)
