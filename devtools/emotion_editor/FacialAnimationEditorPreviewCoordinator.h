#pragma once

#include "FacialAnimationEditorPreview.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Scene;

// The preview's state between updates: its view, the model file shown, the
// face's manager and where reports go. Its delayed reports do nothing once
// it is gone. Main thread only.
class FacialAnimationEditorPreview::Coordinator : public QObject
{
public:
    static constexpr double blendShapeReportDelay = 0.5;

    QPointer<SceneView> sceneView;
    std::optional<QUrl> currentModelURL;
    FaceHandle facialAnimationManager;
    std::function<void(const QStringList &)> onBlendShapesLoaded;
    std::function<void(const FaceHandle &)> onManagerCreated;

    // Shows the model (the placeholder when it cannot be read), framed and
    // lit; with an avatar, makes the face's manager and schedules the reports.
    // An address already shown is not loaded again.
    void loadPreviewModel(const QUrl &url, bool hasAvatar, SceneView *view);

    // The model's default scene, or nothing (logged unless it timed out or
    // has no scene).
    static std::shared_ptr<Scene> loadGLBScene(const QUrl &url);
    // A "rpm_camera" (reused when the scene has one) looking at the centre of
    // the geometry from the front, far enough for its whole height to fill
    // a 35° field of view with 5 % to spare.
    static void configureCamera(SceneView &view, Scene &scene);
    // An ambient and a directional light, unless the scene brings a light.
    static void setupLighting(Scene &scene);
};
