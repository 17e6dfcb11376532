#pragma once

#include "RenderFrame.h"

#include <qopengl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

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
        // A simplified triangle list over the same vertices, made on demand
        // for the error it was made for (relative to the element's size).
        GLuint reducedIndexBuffer = 0;
        GLsizei reducedIndexCount = 0;
        float reducedError = 0.0f;
        bool reducedBound = false; // which of the two the vertex array holds
        float extent = 0.0f; // the element's size, for relative errors
        GLsizei drawCount = 0; // indices in the buffer bound now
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

    // The mesh for a draw, made or updated as needed; its vertex array is
    // bound with the triangles to draw: all of them, or, when `maxError` (in
    // the element's own units) is above 0 and the element has no blend
    // shapes, a simplified list that moves no point by more than that.
    const Mesh &bind(const RenderFrame::Draw &draw, float maxError = 0.0f);
    // Frees meshes whose elements no longer exist.
    void purge();

private:
    void release(Mesh &mesh);
    void useReducedIndices(Mesh &mesh, const GeometryElement &element, float maxError);
    static std::vector<std::uint32_t> simplified(const GeometryElement &element, float relativeError);

    QOpenGLFunctions_3_3_Core *m_gl;
    QOpenGLContext *m_context; // the one the GPU objects belong to
    std::map<std::pair<const GeometryElement *, const void *>, Mesh> m_meshes;
};
