#pragma once

#include "RenderFrame.h"

#include <QColor>

#include <memory>

class Scene;
class SceneNode;

// Copies what a frame needs from a scene (main thread): presentation
// transforms, morphed vertices (made again only when weights changed), joint
// matrices, material values, lights and the camera.
class FrameBuilder
{
public:
    static std::shared_ptr<RenderFrame> build(const Scene &scene, const std::shared_ptr<SceneNode> &pointOfView,
                                              const QColor &background);
};
