/*
 * Helpers for the 3D previews: loading a model's scene, finding or adding its camera node, and
 * making the view that draws it.
 */
#include "PreviewScenes.h"

#include "scene/Camera.h"
#include "scene/GltfLoadError.h"
#include "scene/GltfLoader.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"

std::shared_ptr<Scene> loadPreviewScene(const QUrl &url, const std::function<void(const QString &)> &failed)
{
    try {
        return GltfLoader(GltfLoader::defaultTimeoutSeconds).loadScene(url.toLocalFile());
    } catch (const GltfLoadError &error) {
        // Timeouts and files without a scene return nothing quietly. Other load errors reach
        // `failed` only when a callable was given.
        if (error.kind() != GltfLoadError::Kind::timedOut && error.kind() != GltfLoadError::Kind::noScene && failed)
            failed(error.description());
        return nullptr;
    }
}

std::shared_ptr<SceneNode> previewCameraNode(const std::shared_ptr<SceneNode> &root)
{
    const QString name = QStringLiteral("rpm_camera");
    // Reusing an existing node keeps whatever camera the file set up; only a missing node gets the
    // default perspective camera.
    if (std::shared_ptr<SceneNode> existing = root->childNamed(name))
        return existing;
    auto node = SceneNode::make(name);
    auto camera = std::make_shared<Camera>();
    camera->usesOrthographicProjection = false;
    camera->automaticallyAdjustsZRange = true;
    node->setCamera(camera);
    root->addChild(node);
    return node;
}

SceneView *makePreviewSceneView(QQuickItem *item)
{
    auto *view = new SceneView(item);
    // Sized once, to the item as it is now.
    view->setSize(item->size());
    view->setAllowsCameraControl(true);
    view->setAntialiasingMode(SceneView::Multisampling4X);
    view->setPreferredFramesPerSecond(60);
    view->setPlaying(true);
    view->setClip(true);
    return view;
}
