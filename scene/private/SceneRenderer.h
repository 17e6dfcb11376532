#pragma once

#include <QSize>
#include <qopengl.h>

#include <memory>

struct RenderFrame;

// Draws frames with OpenGL 3.3 core into a framebuffer: an optional shadow
// map for the key light, the opaque pass, then the blended pass sorted back
// to front, all into an own (multisampled) framebuffer that is resolved into
// the target. Output is premultiplied alpha in sRGB over a clear of the
// frame's background.
//
// One renderer belongs to one OpenGL context: it must be used, and
// destroyed, while that context is current. It keeps GPU copies of the
// geometry and textures it has drawn and frees them once their owners are
// gone.
class SceneRenderer
{
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer &) = delete;
    SceneRenderer &operator=(const SceneRenderer &) = delete;

    // Skin on the host, once per frame for both passes, rather than in the
    // vertex shader (which a software renderer runs once per pass). The
    // picture is the same. Off by default.
    void setHostSkinning(bool on);

    // samples: 0, 2 or 4 (clamped to what the driver offers). Returns false
    // when the context cannot run the renderer (logged once).
    bool render(const RenderFrame &frame, GLuint targetFramebuffer, const QSize &pixelSize, int samples);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
