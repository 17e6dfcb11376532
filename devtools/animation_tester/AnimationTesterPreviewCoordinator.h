#pragma once

#include "AnimationTesterPreview.h"

#include "core/RenderQualitySettings.h"
#include "platform/EventBus.h"
#include "scene/BoundingBox.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AnimationPlayer;
class Scene;
class SceneNode;

// The preview's state between updates: the view, the loaded scene and its
// "Armature", the players of the last animation file, an animation waiting
// for an Armature, the camera factor and the quality values in force. Its
// delayed steps do nothing once it is gone, except the clean-up of replaced
// animations, which holds the node itself. Main thread only.
class AnimationTesterPreview::Coordinator : public QObject
{
public:
    Coordinator();
    ~Coordinator() override;

    QPointer<SceneView> sceneView;
    std::optional<QUrl> currentModelURL;
    std::optional<QUrl> currentAnimationURL;
    std::optional<QString> currentAnimationGroupId;
    std::shared_ptr<Scene> currentScene;
    std::shared_ptr<SceneNode> characterArmature;
    std::vector<std::shared_ptr<AnimationPlayer>> animationPlayers;
    std::function<void(const PreviewScene &)> onSceneLoaded;
    std::function<void(const PreviewPlayers &)> onAnimationApplied;
    std::optional<QUrl> pendingAnimationURL;
    std::optional<QString> pendingAnimationGroupId;
    float cameraDistanceMultiplier = 1.0f;
    QList<QMetaObject::Connection> qualityObservers;
    std::optional<RenderQualitySettings> currentQualitySettings;

    void loadModel(const QUrl &url, SceneView *view);
    std::shared_ptr<Scene> loadGLBScene(const QUrl &url);
    void configureCamera(SceneView *view, const std::shared_ptr<Scene> &scene);
    // The rest pose's bounds of the geometry below the node; the node's own
    // box when there is none.
    static std::pair<glm::vec3, glm::vec3> worldBoundingBox(const SceneNode &node);
    void applyAnimation(const QUrl &url, const std::optional<QString> &groupId);
    void resetAnimations();
    void observeQualityChanges();
    void applyQualitySettings(const BusEvent &event);
    void setupLighting(Scene &scene, const std::optional<RenderQualitySettings> &settings);
    void updateLighting(Scene &scene, const RenderQualitySettings &settings);
    void cleanup();

private:
    QString cameraPrefix() const;
    void logScreenHeights(SceneView *view, const std::shared_ptr<Scene> &scene);
    void scheduleCleanup(std::vector<std::pair<QString, std::shared_ptr<AnimationPlayer>>> replaced);
};
