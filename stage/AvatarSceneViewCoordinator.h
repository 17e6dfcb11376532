#pragma once

#include "AnimationManager.h"
#include "AvatarSceneView.h"
#include "RendererBudget.h"

#include "core/RenderQualitySettings.h"
#include "platform/EventBus.h"
#include "scene/BoundingBox.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class AvatarSCNView;
class Scene;
class SceneNode;

// Loads the avatar's GLB model into the scene view (a red sphere stands in
// when it cannot be loaded), prepares it (material pass, lights, camera
// fitted to the model), starts the default idle, makes the avatar's facial
// animation manager and announces it ("FacialAnimationManagerReady", then
// "StartRandomIdleAnimations" 1.0 s later). Applies render-quality changes
// to the scene on screen. One per AvatarSceneView; main thread only.
class AvatarSceneView::Coordinator
{
public:
    static constexpr double fadeSeconds = 0.2;
    static constexpr double fadeInDelaySeconds = 0.05;
    static constexpr double idleAnnouncementDelaySeconds = 1.0;
    static inline const QString cameraNodeName = QStringLiteral("rpm_camera");

    explicit Coordinator(AvatarOverlayCoordinator *coordinator);
    ~Coordinator();
    Coordinator(const Coordinator &) = delete;
    Coordinator &operator=(const Coordinator &) = delete;

    void setSceneView(AvatarSCNView *view) { m_sceneView = view; }

    // Builds the scene unless this model of this avatar is on screen already;
    // a model on screen fades out first.
    void loadModel(const QUrl &modelURL, const std::optional<StoredAvatar> &avatar, AvatarSCNView *view,
                   const std::optional<RenderQualitySettings> &settings);
    void setupScene(const QUrl &modelURL, const std::optional<StoredAvatar> &avatar, AvatarSCNView *view,
                    const std::optional<RenderQualitySettings> &settings);
    // The model's default scene, or nothing (waits for the loader at most 5.0 s).
    std::shared_ptr<Scene> loadGLB(const QUrl &modelURL) const;
    static std::shared_ptr<Scene> createPlaceholderScene();
    void applyDefaultAnimation(const std::shared_ptr<Scene> &scene, AvatarGender gender);
    void rememberLoadedModel(const QUrl &modelURL, const std::optional<StoredAvatar> &avatar);
    void removeObservers();

    // Render quality.
    void setupQualityObserver();
    void handleQualityChange(const BusEvent &event);
    // The view's antialiasing for a preset, after what the renderer is spared.
    SceneView::Antialiasing antialiasing(const RenderQualitySettings &preset) const;
    const RendererBudget &rendererBudget() const { return m_rendererBudget; }

    // Camera fitting: the shared camera node moves into the scene, looks at the
    // box's centre from 5 units in front with the box's height as its
    // orthographic scale, becomes the view's point of view, and the view
    // fades in 0.05 s later.
    void setupCamera(Scene &scene, AvatarSCNView *view, BoundingBox box, bool measureAgain);

    const std::optional<QUrl> &currentModelURL() const { return m_currentModelURL; }
    const std::optional<QUuid> &currentAvatarId() const { return m_currentAvatarId; }
    const std::optional<RenderQualitySettings> &currentQualitySettings() const { return m_currentQualitySettings; }
    const std::shared_ptr<SceneNode> &sharedCameraNode() const { return m_sharedCameraNode; }

    // How long loadGLB waits for the loader (tests shorten it).
    void setLoadTimeoutSeconds(double seconds) { m_loadTimeoutSeconds = seconds; }

private:
    void createFacialAnimationManager(const std::shared_ptr<Scene> &scene, AvatarSCNView *view);
    void logCamera(const SceneNode &node, const AvatarSCNView *view, const BoundingBox *box) const;

    std::optional<QUrl> m_currentModelURL;
    std::optional<QUuid> m_currentAvatarId;
    AnimationManager m_animationManager;
    QList<QMetaObject::Connection> m_windowObservers;
    QPointer<AvatarSCNView> m_sceneView;
    QPointer<AvatarOverlayCoordinator> m_coordinator;
    std::optional<RenderQualitySettings> m_currentQualitySettings;
    RendererBudget m_rendererBudget;
    std::shared_ptr<SceneNode> m_sharedCameraNode;
    double m_loadTimeoutSeconds;
    // Lives and dies with the coordinator: delayed work that must not outlive
    // it uses it as its context.
    std::unique_ptr<QObject> m_context;
};
