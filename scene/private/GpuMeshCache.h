#pragma once

#include "RenderFrame.h"

#include <qopengl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class QOpenGLContext;
class QOpenGLFunctions_3_3_Core;

// GPU copies of geometry elements: a vertex array per element (and per
// morpher, whose morphed positions and normals it streams when they change),
// or, for skinned elements posed on the host, per element and pose, with the
// skinned vertices streamed once per frame.
class GpuMeshCache
{
public:
    struct Mesh
    {
        GLuint vertexArray = 0;
        // Positions, then normals, at rest (or a morph result); when posed,
        // world-space positions, normals, then tangents.
        GLuint shapeBuffer = 0;
        GLuint attributeBuffer = 0; // texture coordinates, tangents, joints, weights
        GLuint indexBuffer = 0;
        GLsizei indexCount = 0;
        // A simplified triangle list over the same vertices, made on demand
        // for the error it was made for (relative to the element's size).
        GLuint reducedIndexBuffer = 0;
        GLsizei reducedIndexCount = 0;
        float reducedError = 0.0f;
        std::vector<std::uint32_t> reducedVertices; // the vertices it uses, in order
        bool reducedBound = false; // which of the two the vertex array holds
        // The lists are in the order that shades fewest vertices (only for
        // surfaces whose triangles may be drawn in any order).
        bool cacheOrdered = false;
        float extent = 0.0f; // the element's size, for relative errors
        GLsizei drawCount = 0; // indices in the buffer bound now
        bool hasTexCoords = false;
        bool hasTangents = false;
        bool skinned = false;
        bool posed = false; // skinned on the host: the vertices need no more moving
        // What shapeBuffer holds: the element's own vertices or a morph result
        // (which the morpher may refill, hence the version); for a posed mesh
        // the frame it was posed for (0: none).
        const void *uploadedShape = nullptr;
        std::uint64_t uploadedVersion = 0;
        std::uint64_t posedFrame = 0;
        std::uint64_t usedFrame = 0; // the last frame that drew it
        std::weak_ptr<const GeometryElement> owner;
    };

    // What a draw needs of its mesh.
    struct Request
    {
        // Above 0 (in the element's own units) and without blend shapes: a
        // simplified list that moves no point by more than that.
        float maxError = 0.0f;
        // The triangles may be drawn in any order (opaque surfaces).
        bool anyOrder = false;
        // Set: the element is skinned here, on the host, with these
        // world-space skinning matrices (once per frame).
        const glm::mat4 *jointMatrices = nullptr;
        int jointCount = 0;
        std::uint64_t frame = 1; // grows with every frame drawn
    };

    explicit GpuMeshCache(QOpenGLFunctions_3_3_Core *gl);
    ~GpuMeshCache(); // frees the GPU objects when their context is current

    // The mesh for a draw, made or updated as needed; its vertex array is
    // bound with the triangles to draw.
    const Mesh &bind(const RenderFrame::Draw &draw, const Request &request);
    // Frees meshes whose elements no longer exist, and posed meshes no frame
    // since `olderThan` has drawn.
    void purge(std::uint64_t olderThan);

private:
    void make(Mesh &mesh, const GeometryElement &element, bool posed);
    void release(Mesh &mesh);
    void useIndices(Mesh &mesh, const GeometryElement &element, const Request &request);
    void pose(Mesh &mesh, const RenderFrame::Draw &draw, const Request &request);
    static std::vector<std::uint32_t> simplified(const GeometryElement &element, float relativeError);

    QOpenGLFunctions_3_3_Core *m_gl;
    QOpenGLContext *m_context; // the one the GPU objects belong to
    // By element, morpher and, for posed meshes, the first joint matrix in
    // the frame (-1 otherwise): two instances of one skinned element need
    // two posed copies.
    std::map<std::tuple<const GeometryElement *, const void *, int>, Mesh> m_meshes;
};
