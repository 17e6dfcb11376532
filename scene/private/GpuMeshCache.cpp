/*
 * Keeps GPU copies of geometry elements in a map keyed by element address, morpher and, for
 * host-posed meshes, the first joint matrix, and builds each entry lazily on its first bind. bind
 * calls make to create the buffers and attribute layout, then useIndices to choose between the
 * full and a simplified triangle list. After that, a posed mesh is skinned once per frame by pose;
 * any other mesh has its rest or morphed shape streamed whenever its source or version changes.
 * Each entry remembers its element by weak pointer, so purge can drop dead entries and bind can
 * spot a reused address. All GL calls expect the context that was current at construction.
 */
#include "GpuMeshCache.h"

#include "HostSkinning.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>

namespace {
// Fixed vertex attribute locations; make enables or disables each one per vertex array depending
// on what the element has.
enum Attribute : GLuint { position = 0, normal = 1, texCoord = 2, tangent = 3, joints = 4, weights = 5 };

// Byte size of a vector's contents as a GL size; for example, 100 glm::vec3 give 1200 bytes.
template<typename T>
GLsizeiptr bytes(const std::vector<T> &v)
{
    return GLsizeiptr(v.size() * sizeof(T));
}
} // namespace

// Records the current context as the owner of every GL object made later, so it must be
// constructed with the rendering context current.
GpuMeshCache::GpuMeshCache(QOpenGLFunctions_3_3_Core *gl)
    : m_gl(gl)
    , m_context(QOpenGLContext::currentContext())
{
}

GpuMeshCache::~GpuMeshCache()
{
    if (QOpenGLContext::currentContext() != m_context)
        return; // the context went first and took the objects with it
    // Frees each entry's GL objects; the map itself goes with the object.
    for (auto &entry : m_meshes)
        release(entry.second);
}

void GpuMeshCache::release(Mesh &mesh)
{
    m_gl->glDeleteVertexArrays(1, &mesh.vertexArray);
    // Any of these may still be 0 (for example, a reduced list never made); glDeleteBuffers
    // ignores the name 0.
    const GLuint buffers[] = {mesh.shapeBuffer, mesh.attributeBuffer, mesh.indexBuffer, mesh.reducedIndexBuffer};
    m_gl->glDeleteBuffers(4, buffers);
    // Resetting the mesh zeroes vertexArray, which is what makes bind call make again, and clears
    // the counters, the reduced list and the owner.
    mesh = {};
}

void GpuMeshCache::purge(std::uint64_t olderThan)
{
    for (auto it = m_meshes.begin(); it != m_meshes.end();) {
        // Unposed meshes stay for as long as their element lives, whatever frame last drew them. A
        // posed mesh last used in frame 9 goes by purge(10) but stays by purge(9). erase returns
        // the next iterator, so the loop never steps past a removed entry.
        if (it->second.owner.expired() || (it->second.posed && it->second.usedFrame < olderThan)) {
            release(it->second);
            it = m_meshes.erase(it);
        } else {
            ++it;
        }
    }
}

// Leaves the new vertex array bound; bind relies on this when useIndices attaches the index buffer
// and pose maps the shape buffer.
void GpuMeshCache::make(Mesh &mesh, const GeometryElement &element, bool posed)
{
    m_gl->glGenVertexArrays(1, &mesh.vertexArray);
    m_gl->glBindVertexArray(mesh.vertexArray);
    mesh.posed = posed;
    // An optional attribute counts only when it has exactly one value per vertex; otherwise it is
    // neither uploaded nor enabled.
    mesh.hasTexCoords = element.texCoords.size() == element.positions.size();
    mesh.hasTangents = element.tangents.size() == element.positions.size();
    mesh.skinned = element.isSkinned() && element.jointWeights.size() == element.positions.size();

    const GLsizeiptr positionBytes = bytes(element.positions);
    // Normals sit right after the positions and take the same number of bytes, one vec3 per
    // vertex.
    const GLsizeiptr normalBytes = element.normals.empty() ? 0 : positionBytes;
    // A posed mesh keeps its tangents in the shape buffer because pose rewrites them every frame
    // together with positions and normals.
    const GLsizeiptr posedTangentBytes = posed && mesh.hasTangents ? bytes(element.tangents) : 0;
    m_gl->glGenBuffers(1, &mesh.shapeBuffer);
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, mesh.shapeBuffer);
    // Only allocated here; bind or pose fills it. Layout for 100 posed vertices with normals and
    // tangents: positions at 0–1199, normals at 1200–2399, tangents at 2400–3999. The usage hint
    // is stream for per-frame posing, dynamic when morph targets may refill it, and static
    // otherwise.
    m_gl->glBufferData(GL_ARRAY_BUFFER, positionBytes + normalBytes + posedTangentBytes, nullptr,
                       posed ? GL_STREAM_DRAW : element.morphTargets.empty() ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
    m_gl->glEnableVertexAttribArray(position);
    m_gl->glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    if (normalBytes > 0) {
        m_gl->glEnableVertexAttribArray(normal);
        m_gl->glVertexAttribPointer(normal, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void *>(positionBytes));
    } else {
        m_gl->glDisableVertexAttribArray(normal);
    }

    // A posed mesh's shader reads neither its rest tangents nor its joints.
    GLsizeiptr offset = 0;
    const GLsizeiptr texBytes = mesh.hasTexCoords ? bytes(element.texCoords) : 0;
    const GLsizeiptr tangentBytes = mesh.hasTangents && !posed ? bytes(element.tangents) : 0;
    const GLsizeiptr jointBytes = mesh.skinned && !posed ? bytes(element.joints) : 0;
    const GLsizeiptr weightBytes = mesh.skinned && !posed ? bytes(element.jointWeights) : 0;
    m_gl->glGenBuffers(1, &mesh.attributeBuffer);
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, mesh.attributeBuffer);
    // Allocated with at least 4 bytes so the buffer has storage even when no attribute goes into
    // it.
    m_gl->glBufferData(GL_ARRAY_BUFFER, std::max<GLsizeiptr>(texBytes + tangentBytes + jointBytes + weightBytes, 4),
                       nullptr, GL_STATIC_DRAW);
    // Each enabled attribute is written at the running offset and pointed there, in the order
    // texture coordinates, tangents, joints, weights. For 100 vertices with texture coordinates
    // and tangents, that gives 0–799 and 800–2399. An attribute with no data is disabled and takes
    // no space.
    const auto attach = [&](GLuint index, GLsizeiptr size, const void *data, auto &&pointer) {
        if (size == 0) {
            m_gl->glDisableVertexAttribArray(index);
            return;
        }
        m_gl->glBufferSubData(GL_ARRAY_BUFFER, offset, size, data);
        m_gl->glEnableVertexAttribArray(index);
        pointer(reinterpret_cast<const void *>(offset));
        offset += size;
    };
    attach(texCoord, texBytes, element.texCoords.data(), [&](const void *at) {
        m_gl->glVertexAttribPointer(texCoord, 2, GL_FLOAT, GL_FALSE, 0, at);
    });
    attach(tangent, tangentBytes, element.tangents.data(), [&](const void *at) {
        m_gl->glVertexAttribPointer(tangent, 4, GL_FLOAT, GL_FALSE, 0, at);
    });
    attach(joints, jointBytes, element.joints.data(), [&](const void *at) {
        // The integer pointer lets joint indices reach the shader as integers rather than
        // converted floats.
        m_gl->glVertexAttribIPointer(joints, 4, GL_UNSIGNED_SHORT, 0, at);
    });
    attach(weights, weightBytes, element.jointWeights.data(), [&](const void *at) {
        m_gl->glVertexAttribPointer(weights, 4, GL_FLOAT, GL_FALSE, 0, at);
    });
    if (posedTangentBytes > 0) {
        // glVertexAttribPointer captures whichever buffer is bound to GL_ARRAY_BUFFER, so the
        // shape buffer must be bound again before the posed tangents are pointed into it, after
        // the positions and normals.
        m_gl->glBindBuffer(GL_ARRAY_BUFFER, mesh.shapeBuffer);
        m_gl->glEnableVertexAttribArray(tangent);
        m_gl->glVertexAttribPointer(tangent, 4, GL_FLOAT, GL_FALSE, 0,
                                    reinterpret_cast<const void *>(positionBytes + normalBytes));
    }

    // Only a name is made here; useIndices fills it on the first bind, since drawCount is still 0.
    m_gl->glGenBuffers(1, &mesh.indexBuffer);
    mesh.indexCount = GLsizei(element.indices.size());
    // The element's size, which turns a requested absolute error into one relative to the element
    // in useIndices.
    mesh.extent = meshopt_simplifyScale(&element.positions.front().x, element.positions.size(), sizeof(glm::vec3));
}

const GpuMeshCache::Mesh &GpuMeshCache::bind(const RenderFrame::Draw &draw, const Request &request)
{
    const GeometryElement &element = *draw.element;
    // Posing happens on the host only when the request carries joint matrices and the element is
    // skinned; otherwise the joint offset plays no part in the key.
    const bool posed = request.jointMatrices && element.isSkinned();
    // operator[] inserts an empty mesh (vertexArray 0) on the first draw with this key; make then
    // builds it below.
    Mesh &mesh = m_meshes[{&element, draw.morphKey, posed ? draw.jointOffset : -1}];
    // The entry lives but its weak owner is gone or different: the element it was made for was
    // freed and a new one took the same address.
    if (mesh.vertexArray && mesh.owner.lock() != draw.element) {
        release(mesh); // the address now belongs to another element
    }
    if (!mesh.vertexArray) {
        mesh.owner = draw.element;
        make(mesh, element, posed);
    } else {
        // A reused vertex array must be bound again, because useIndices, pose and the caller's
        // draw all act on the bound one.
        m_gl->glBindVertexArray(mesh.vertexArray);
    }
    // Recorded for purge, which frees posed meshes not drawn recently.
    mesh.usedFrame = request.frame;
    // Runs before pose because changing the index list resets posedFrame and changes
    // reducedVertices, the set of vertices pose must skin.
    useIndices(mesh, element, request);
    if (mesh.posed) {
        pose(mesh, draw, request);
        return mesh;
    }

    // Stream the shape when it changed (a new morph result, or back to the base).
    const void *shape = draw.morphed ? static_cast<const void *>(draw.morphed.get()) : &element;
    // The rest shape is identified by the element's address with version 0. A fresh mesh has
    // uploadedShape null, so its first bind always uploads.
    const std::uint64_t version = draw.morphed ? draw.morphed->version : 0;
    // Example: the morpher refills the same result and bumps its version, which triggers a
    // re-upload. When morphed becomes null again, the shape switches back to &element and the base
    // is uploaded.
    if (mesh.uploadedShape != shape || mesh.uploadedVersion != version) {
        const std::vector<glm::vec3> &positions = draw.morphed ? draw.morphed->positions : element.positions;
        const std::vector<glm::vec3> &normals = draw.morphed ? draw.morphed->normals : element.normals;
        m_gl->glBindBuffer(GL_ARRAY_BUFFER, mesh.shapeBuffer);
        m_gl->glBufferSubData(GL_ARRAY_BUFFER, 0, bytes(positions), positions.data());
        if (!normals.empty())
            m_gl->glBufferSubData(GL_ARRAY_BUFFER, bytes(positions), bytes(normals), normals.data());
        mesh.uploadedShape = shape;
        mesh.uploadedVersion = version;
    }
    return mesh;
}

// Skins the vertices the bound list uses, straight into the buffer (the
// rest of it is left undefined: nothing reads it).
void GpuMeshCache::pose(Mesh &mesh, const RenderFrame::Draw &draw, const Request &request)
{
    // Skins at most once per frame; later draws of the same mesh in that frame reuse the buffer as
    // it is.
    if (mesh.posedFrame == request.frame)
        return;
    const GeometryElement &element = *draw.element;
    const std::vector<glm::vec3> &positions = draw.morphed ? draw.morphed->positions : element.positions;
    const std::vector<glm::vec3> &normals = draw.morphed ? draw.morphed->normals : element.normals;
    const std::size_t count = positions.size();
    // Decided by the element's own normals, as in make, so that the offsets agree with the
    // attribute pointers.
    const GLsizeiptr normalBytes = element.normals.empty() ? 0 : GLsizeiptr(count * sizeof(glm::vec3));
    const GLsizeiptr size = GLsizeiptr(count * sizeof(glm::vec3)) + normalBytes
        + (mesh.hasTangents ? GLsizeiptr(count * sizeof(glm::vec4)) : 0);
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, mesh.shapeBuffer);
    // Invalidating lets the driver drop the old contents instead of waiting for draws still
    // reading them.
    auto *out = static_cast<char *>(
        m_gl->glMapBufferRange(GL_ARRAY_BUFFER, 0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    // If mapping fails, posedFrame stays unchanged, so the next bind tries again.
    if (!out)
        return;
    auto *positionsOut = reinterpret_cast<glm::vec3 *>(out);
    auto *normalsOut = reinterpret_cast<glm::vec3 *>(out + count * sizeof(glm::vec3));
    auto *tangentsOut = mesh.hasTangents ? reinterpret_cast<glm::vec4 *>(out + count * sizeof(glm::vec3) + normalBytes)
                                         : nullptr;
    // An empty list tells HostSkinning::skin to skin every vertex.
    static const std::vector<std::uint32_t> everyVertex;
    HostSkinning::skin(element, positions, normals, request.jointMatrices, request.jointCount, draw.model,
                       mesh.reducedBound ? mesh.reducedVertices : everyVertex, positionsOut, normalsOut, tangentsOut);
    m_gl->glUnmapBuffer(GL_ARRAY_BUFFER);
    mesh.posedFrame = request.frame;
}

namespace {
// The joint that pulls a vertex with at least 80% of its weight, -1 for an
// unskinned element, -2 for a vertex that several joints share.
int dominantJoint(const GeometryElement &element, std::uint32_t vertex)
{
    if (!element.isSkinned())
        return -1;
    const glm::vec4 &weights = element.jointWeights[vertex];
    // Weights need not sum to 1; each is compared with 80% of their total.
    const float total = weights.x + weights.y + weights.z + weights.w;
    for (int k = 0; k < 4; ++k) {
        // Weights (0.9, 0.1, 0, 0) return joint 0, while (0.5, 0.5, 0, 0) fall through to -2. A
        // total of 0 also gives -2. Unskinned elements return -1 for every vertex, so all their
        // triangles form one part.
        if (total > 0.0f && weights[k] >= 0.8f * total)
            return element.joints[vertex][k];
    }
    return -2;
}
} // namespace

// Simplifies, separately, the triangles that follow mostly one joint; the
// rest stay as they are. A surface that is flat at rest (an arm in its tube)
// bends when animated where joints share its vertices, so nothing is
// collapsed there or across joints, and the borders between the parts stay
// where they are (no cracks).
std::vector<std::uint32_t> GpuMeshCache::simplified(const GeometryElement &element, float relativeError)
{
    std::map<int, std::vector<std::uint32_t>> parts;
    std::vector<std::uint32_t> result;
    // Walks whole triangles only; a trailing one or two indices are left out.
    for (std::size_t i = 0; i + 2 < element.indices.size(); i += 3) {
        const std::uint32_t *triangle = &element.indices[i];
        const int joint = dominantJoint(element, triangle[0]);
        const bool rigid = joint != -2 && dominantJoint(element, triangle[1]) == joint
            && dominantJoint(element, triangle[2]) == joint;
        // Triangles whose vertices disagree on their joint, or that are shared by several joints,
        // are copied unchanged into the result; each rigid part is collected separately.
        std::vector<std::uint32_t> &into = rigid ? parts[joint] : result;
        into.insert(into.end(), triangle, triangle + 3);
    }
    for (const auto &[joint, indices] : parts) {
        // Collapses only edges whose removal moves the surface less than the
        // error, keeping open borders and texture seams where they are.
        std::vector<std::uint32_t> reduced(indices.size());
        // A target count of 0 asks meshopt_simplify to remove as much as the error allows.
        // LockBorder pins the vertices on each part's open edges, which include its edges against
        // other parts. The result is cut to the number of indices written; parts come out in joint
        // order because they are stored in a std::map.
        reduced.resize(meshopt_simplify(reduced.data(), indices.data(), indices.size(), &element.positions.front().x,
                                        element.positions.size(), sizeof(glm::vec3), 0, relativeError,
                                        meshopt_SimplifyLockBorder, nullptr));
        result.insert(result.end(), reduced.begin(), reduced.end());
    }
    return result;
}

// Powers of two of the wanted error (relative to the element's size) keep a
// simplification for as long as the view's scale stays about the same.
void GpuMeshCache::useIndices(Mesh &mesh, const GeometryElement &element, const Request &request)
{
    // Takes the list by value, so reordering for the vertex cache never touches the element's own
    // indices.
    const auto upload = [&](GLuint buffer, std::vector<std::uint32_t> indices) {
        // Reordering triangles is done only when the request says they may be drawn in any order.
        if (request.anyOrder)
            meshopt_optimizeVertexCache(indices.data(), indices.data(), indices.size(), element.positions.size());
        m_gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer); // into the bound vertex array
        m_gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes(indices), indices.data(), GL_STATIC_DRAW);
    };
    const bool reorder = request.anyOrder != mesh.cacheOrdered;
    // Runs on the first bind (drawCount 0) or when the ordering wish changes. The full list is
    // then bound into the vertex array, so reducedBound becomes false, and posedFrame is reset
    // because the set of vertices to pose may differ.
    if (!mesh.drawCount || reorder) {
        upload(mesh.indexBuffer, element.indices);
        mesh.reducedBound = false;
        mesh.posedFrame = 0;
    }
    float relative = 0.0f;
    // Morphing elements are never simplified, nor is any mesh when no error is asked for.
    if (request.maxError > 0.0f && mesh.extent > 0.0f && element.morphTargets.empty())
        relative = std::exp2(std::floor(std::log2(request.maxError / mesh.extent)));
    // Rebuilds only when the rounded error changes, or when the ordering changed, since the full
    // list was just re-uploaded in the other order.
    if (relative > 0.0f && (relative != mesh.reducedError || reorder)) {
        std::vector<std::uint32_t> reduced = simplified(element, relative);
        mesh.reducedVertices = reduced;
        // Sorted and de-duplicated, this is the vertex set that pose skins.
        std::sort(mesh.reducedVertices.begin(), mesh.reducedVertices.end());
        mesh.reducedVertices.erase(std::unique(mesh.reducedVertices.begin(), mesh.reducedVertices.end()),
                                   mesh.reducedVertices.end());
        if (!mesh.reducedIndexBuffer)
            m_gl->glGenBuffers(1, &mesh.reducedIndexBuffer);
        // Counted before the move hands the list to upload.
        mesh.reducedIndexCount = GLsizei(reduced.size());
        upload(mesh.reducedIndexBuffer, std::move(reduced));
        mesh.reducedError = relative;
        mesh.reducedBound = true;
        mesh.posedFrame = 0; // other vertices to pose
    }
    mesh.cacheOrdered = request.anyOrder;
    // An empty simplified list falls back to the full one.
    const bool useReduced = relative > 0.0f && mesh.reducedIndexCount > 0;
    if (useReduced != mesh.reducedBound) {
        // The element array binding is vertex array state, so this relies on the mesh's vertex
        // array being bound by bind.
        m_gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, useReduced ? mesh.reducedIndexBuffer : mesh.indexBuffer);
        mesh.reducedBound = useReduced;
        mesh.posedFrame = 0;
    }
    // The index count the caller draws from whichever buffer is now bound.
    mesh.drawCount = useReduced ? mesh.reducedIndexCount : mesh.indexCount;
}
