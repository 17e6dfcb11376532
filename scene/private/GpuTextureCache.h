#pragma once

#include "scene/Texture.h"

#include <qopengl.h>

#include <map>
#include <memory>
#include <utility>

class QOpenGLContext;
class QOpenGLFunctions_3_3_Core;

// GPU copies of textures, as sRGB (colours) or linear (data) textures.
class GpuTextureCache
{
public:
    explicit GpuTextureCache(QOpenGLFunctions_3_3_Core *gl);
    ~GpuTextureCache(); // frees the GPU objects when their context is current

    // Binds the texture to `unit` (made on first use); false without one.
    bool bind(const std::shared_ptr<const Texture> &texture, bool srgb, GLenum unit);
    void purge();

private:
    struct Entry
    {
        GLuint id = 0;
        std::weak_ptr<const Texture> owner;
    };

    QOpenGLFunctions_3_3_Core *m_gl;
    QOpenGLContext *m_context; // the one the GPU objects belong to
    std::map<std::pair<const Texture *, bool>, Entry> m_textures;
};
