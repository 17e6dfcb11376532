#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QQuickItem;
class Scene;
class SceneNode;
class SceneView;

// What the tools' 3D previews share when they show a model.

// The model file's default scene, read with the loader's 5.0 s wait (which
// blocks the calling thread that long at most). Nothing when it cannot be
// read: a load still running after the wait, or a file without a scene,
// silently; any other failure is described to `failed`.
std::shared_ptr<Scene> loadPreviewScene(const QUrl &url, const std::function<void(const QString &)> &failed);

// The node "rpm_camera" below the root (at any depth), or a new one added to
// the root, with a perspective camera that fits its depth range by itself.
std::shared_ptr<SceneNode> previewCameraNode(const std::shared_ptr<SceneNode> &root);

// A new scene view over the whole of `item` (its owner keeps the size in
// step): camera control, 4x multisampling, 60 frames a second, playing,
// clipped to the item.
SceneView *makePreviewSceneView(QQuickItem *item);
