/*
 * Owns an OpenGL 3.3 context on the given offscreen surface, a SceneRenderer and a framebuffer
 * with one colour renderbuffer. Every call that touches GL makes the context current and releases
 * it afterwards. render has SceneRenderer draw into the framebuffer, then reads the pixels back
 * into a flipped QImage.
 */
#include "ImageRenderer.h"

#include "SceneRenderer.h"
#include "SurfaceFormat.h"

#include "platform/Log.h"
#include "scene/SceneView.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>

struct ImageRenderer::Impl
{
    QOffscreenSurface *surface = nullptr;
    QOpenGLContext context;
    std::unique_ptr<SceneRenderer> renderer;
    QOpenGLFunctions_3_3_Core *gl = nullptr;
    GLuint framebuffer = 0;
    GLuint color = 0;
    QSize size;
    QString rendererName;
    bool valid = false;

    // Always false after a failed construction, so every later call skips GL.
    bool makeCurrent() { return valid && context.makeCurrent(surface); }
};

ImageRenderer::ImageRenderer(QOffscreenSurface *surface)
    : d(std::make_unique<Impl>())
{
    d->surface = surface;
    d->context.setFormat(SurfaceFormat::scene());
    // Stops at the first failing step; valid stays false, so render returns null images from then
    // on.
    if (!surface || !surface->isValid() || !d->context.create() || !d->context.makeCurrent(surface)) {
        Log::write(QStringLiteral("⚠️ OffscreenRenderer: no OpenGL context"));
        return;
    }
    d->gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&d->context);
    d->valid = d->gl && d->gl->initializeOpenGLFunctions();
    if (!d->valid) {
        Log::write(QStringLiteral("⚠️ OffscreenRenderer: OpenGL 3.3 core is not available"));
    } else {
        d->rendererName = QString::fromLatin1(reinterpret_cast<const char *>(d->gl->glGetString(GL_RENDERER)));
        d->renderer = std::make_unique<SceneRenderer>();
        // Host skinning starts on when the context's renderer name is recognised as a software
        // renderer.
        d->renderer->setHostSkinning(SceneView::isSoftwareRenderer(d->rendererName));
    }
    // Construction ends with the context not current; each later call makes it current itself.
    d->context.doneCurrent();
}

ImageRenderer::~ImageRenderer()
{
    // The renderer is destroyed while the context is current, so its GL objects can be deleted; an
    // invalid instance skips all of this.
    if (d->makeCurrent()) {
        d->renderer.reset();
        d->gl->glDeleteFramebuffers(1, &d->framebuffer);
        d->gl->glDeleteRenderbuffers(1, &d->color);
        d->context.doneCurrent();
    }
}

bool ImageRenderer::isValid() const
{
    return d->valid;
}

QString ImageRenderer::rendererName() const
{
    return d->rendererName;
}

void ImageRenderer::setHostSkinning(bool on)
{
    if (d->renderer)
        d->renderer->setHostSkinning(on);
}

QImage ImageRenderer::render(const RenderFrame &frame, const QSize &size, int samples)
{
    if (size.isEmpty() || !d->makeCurrent())
        return {};
    QOpenGLFunctions_3_3_Core *gl = d->gl;
    // Rebuilt only when the size changes. The first call always rebuilds, since a default QSize is
    // invalid; deleting the initial name 0 is ignored.
    if (d->size != size) {
        gl->glDeleteFramebuffers(1, &d->framebuffer);
        gl->glDeleteRenderbuffers(1, &d->color);
        gl->glGenFramebuffers(1, &d->framebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, d->framebuffer);
        gl->glGenRenderbuffers(1, &d->color);
        gl->glBindRenderbuffer(GL_RENDERBUFFER, d->color);
        gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.width(), size.height());
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d->color);
        d->size = size;
    }
    QImage image;
    // When drawing fails, the image stays null.
    if (d->renderer->render(frame, d->framebuffer, size, samples)) {
        image = QImage(size, QImage::Format_RGBA8888_Premultiplied);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, d->framebuffer);
        // An alignment of 4 matches QImage's RGBA8888 rows of width × 4 bytes, so rows land
        // without padding gaps.
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        image.mirror(); // OpenGL's rows start at the bottom
    }
    // Released whether or not the drawing succeeded.
    d->context.doneCurrent();
    return image;
}
