#pragma once

#include <QSurfaceFormat>

// The OpenGL surface the renderer needs: 3.3 core with an alpha channel (the
// overlay window is see-through), depth and stencil.
class SurfaceFormat
{
public:
    static QSurfaceFormat scene()
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setAlphaBufferSize(8);
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);
        return format;
    }
};
