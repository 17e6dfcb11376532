/*
 * Keeps one GL texture per texture object and colour space, uploaded on its first bind and reused
 * while the texture lives. A weak owner detects a texture freed and replaced at the same address;
 * purge frees entries whose texture is gone. GL calls expect the context current at construction.
 */
#include "GpuTextureCache.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>

namespace {
// Repeat, and any value not listed, map to GL_REPEAT.
GLint glWrap(Texture::Wrap wrap)
{
    switch (wrap) {
    case Texture::Wrap::clampToEdge:
        return GL_CLAMP_TO_EDGE;
    case Texture::Wrap::mirroredRepeat:
        return GL_MIRRORED_REPEAT;
    case Texture::Wrap::repeat:
        break;
    }
    return GL_REPEAT;
}
} // namespace

GpuTextureCache::GpuTextureCache(QOpenGLFunctions_3_3_Core *gl)
    : m_gl(gl)
    , m_context(QOpenGLContext::currentContext())
{
}

GpuTextureCache::~GpuTextureCache()
{
    if (QOpenGLContext::currentContext() != m_context)
        return; // the context went first and took the objects with it
    for (auto &entry : m_textures)
        m_gl->glDeleteTextures(1, &entry.second.id);
}

void GpuTextureCache::purge()
{
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second.owner.expired()) {
            m_gl->glDeleteTextures(1, &it->second.id);
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

bool GpuTextureCache::bind(const std::shared_ptr<const Texture> &texture, bool srgb, GLenum unit)
{
    if (!texture)
        return false;
    m_gl->glActiveTexture(GL_TEXTURE0 + unit);
    // The sRGB and linear uses of one texture get separate GL textures, because their internal
    // formats differ.
    Entry &entry = m_textures[{texture.get(), srgb}];
    if (entry.id && entry.owner.lock() != texture) {
        m_gl->glDeleteTextures(1, &entry.id);
        entry = {};
    }
    if (entry.id) {
        m_gl->glBindTexture(GL_TEXTURE_2D, entry.id);
        return true;
    }
    entry.owner = texture;
    m_gl->glGenTextures(1, &entry.id);
    m_gl->glBindTexture(GL_TEXTURE_2D, entry.id);
    // Resets unpack state so the pixel rows are read as tightly packed RGBA bytes, whatever
    // earlier uploads set.
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_gl->glTexImage2D(GL_TEXTURE_2D, 0, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, texture->width(), texture->height(), 0,
                       GL_RGBA, GL_UNSIGNED_BYTE, texture->pixels().data());
    const bool nearest = texture->minification == Texture::Filter::nearest;
    GLint minFilter = nearest ? GL_NEAREST : GL_LINEAR;
    if (texture->mipmapped) {
        m_gl->glGenerateMipmap(GL_TEXTURE_2D);
        // Mipmap filters are set only when levels were generated. Nearest minification still
        // blends linearly between levels.
        minFilter = nearest ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
    }
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                          texture->magnification == Texture::Filter::nearest ? GL_NEAREST : GL_LINEAR);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(texture->wrapS));
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(texture->wrapT));
    return true;
}
