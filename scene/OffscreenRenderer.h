#pragma once

#include "AntialiasingMode.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <memory>

class Scene;
class SceneNode;

// Renders scenes into images without a window: its own OpenGL context on an
// offscreen surface. Use it on one thread (the one that made it). Needs a
// platform with OpenGL (under Xvfb in tests and tools).
class OffscreenRenderer
{
public:
    OffscreenRenderer();
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer &) = delete;
    OffscreenRenderer &operator=(const OffscreenRenderer &) = delete;

    // False when no OpenGL 3.3 core context could be made.
    bool isValid() const;
    // As SceneView::reducedDetail; off by default.
    void setReducedDetail(bool on);
    // Whether skinned vertices are moved on the CPU, once per frame, or by
    // the vertex shader in each pass: the same picture either way. By
    // default on the CPU where OpenGL draws in software (as views do).
    void setHostSkinning(bool on);

    // One frame of the scene as it stands (animations are not advanced),
    // seen from pointOfView (or the scene's first camera), as premultiplied
    // RGBA. A null image when rendering failed.
    QImage render(const Scene &scene, const std::shared_ptr<SceneNode> &pointOfView, const QSize &size,
                  AntialiasingMode antialiasing = AntialiasingMode::multisampling4X,
                  const QColor &background = Qt::transparent);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
