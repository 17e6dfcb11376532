#pragma once

#include "RenderFrame.h"

#include <qopengl.h>

#include <map>
#include <memory>
#include <utility>

class QOpenGLContext;
class QOpenGLFunctions_3_3_Core;

// GPU copies of geometry elements: a vertex array per element (and per
// morpher, whose morphed positions and normals it streams when they change).
class GpuMeshCache
{
public:
    struct Mesh
    {
        GLuint vertexArray = 0;
        GLuint shapeBuffer = 0;     // positions, then normals
        GLuint attributeBuffer = 0; // texture coordinates, tangents, joints, weights
        GLuint indexBuffer = 0;
        GLsizei indexCount = 0;
        bool hasTexCoords = false;
        bool hasTangents = false;
        bool skinned = false;
        // What shapeBuffer holds: the element's own vertices or a morph result
        // (which the morpher may refill, hence the version).
        const void *uploadedShape = nullptr;
        std::uint64_t uploadedVersion = 0;
        std::weak_ptr<const GeometryElement> owner;
    };

    explicit GpuMeshCache(QOpenGLFunctions_3_3_Core *gl);
    ~GpuMeshCache(); // frees the GPU objects when their context is current

    // The mesh for a draw, made or updated as needed; its vertex array is bound.
    const Mesh &bind(const RenderFrame::Draw &draw);
    // Frees meshes whose elements no longer exist.
    void purge();

private:
    void release(Mesh &mesh);

    QOpenGLFunctions_3_3_Core *m_gl;
    QOpenGLContext *m_context; // the one the GPU objects belong to
    std::map<std::pair<const GeometryElement *, const void *>, Mesh> m_meshes;
};
