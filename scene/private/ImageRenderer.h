#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QOffscreenSurface;
struct RenderFrame;

// Draws frames into images with an OpenGL context of its own on an
// offscreen surface: the work behind OffscreenRenderer and behind each
// SceneView's drawing thread. Make it, use it and destroy it on one thread;
// the surface (made on the GUI thread, as Qt requires) must outlive it.
class ImageRenderer
{
public:
    explicit ImageRenderer(QOffscreenSurface *surface);
    ~ImageRenderer();
    ImageRenderer(const ImageRenderer &) = delete;
    ImageRenderer &operator=(const ImageRenderer &) = delete;

    // False when no OpenGL 3.3 core context could be made (logged).
    bool isValid() const;
    // GL_RENDERER of the context, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    QString rendererName() const;
    // As SceneRenderer::setHostSkinning; on by default where the renderer
    // draws in software.
    void setHostSkinning(bool on);

    // The frame at that pixel size, top row first, premultiplied RGBA; a
    // null image when drawing failed. samples: 0, 2 or 4.
    QImage render(const RenderFrame &frame, const QSize &size, int samples);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
