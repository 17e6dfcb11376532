/*
 * Wraps an offscreen surface and an image renderer. The constructor creates the surface in the
 * scene format and then the renderer on it. Each render call builds a frame from the scene and
 * hands it to the renderer along with the size and sample count.
 */
#include "OffscreenRenderer.h"

#include "private/FrameBuilder.h"
#include "private/ImageRenderer.h"
#include "private/RenderFrame.h"
#include "private/SurfaceFormat.h"

#include <QOffscreenSurface>

struct OffscreenRenderer::Impl
{
    QOffscreenSurface surface;
    std::unique_ptr<ImageRenderer> renderer;
    bool reducedDetail = false;
};

OffscreenRenderer::OffscreenRenderer()
    : d(std::make_unique<Impl>())
{
    d->surface.setFormat(SurfaceFormat::scene());
    d->surface.create();
    d->renderer = std::make_unique<ImageRenderer>(&d->surface);
}

OffscreenRenderer::~OffscreenRenderer()
{
    d->renderer.reset(); // before its surface
}

bool OffscreenRenderer::isValid() const
{
    return d->renderer->isValid();
}

void OffscreenRenderer::setReducedDetail(bool on)
{
    d->reducedDetail = on;
}

void OffscreenRenderer::setHostSkinning(bool on)
{
    d->renderer->setHostSkinning(on);
}

QImage OffscreenRenderer::render(const Scene &scene, const std::shared_ptr<SceneNode> &pointOfView, const QSize &size,
                                 AntialiasingMode antialiasing, const QColor &background)
{
    // An empty size or an unusable context gives a null image without building a frame.
    if (size.isEmpty() || !d->renderer->isValid())
        return {};
    const auto frame = FrameBuilder::build(scene, pointOfView, background);
    // Reduced detail sets the frame's simplification pixels from the renderer's constant, and 0
    // otherwise.
    frame->simplifyPixels = d->reducedDetail ? RenderFrame::reducedDetailPixels : 0.0f;
    return d->renderer->render(*frame, size, int(antialiasing));
}
