#include "GpuMeshCache.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>

#include <meshoptimizer.h>

#include <cmath>

namespace {
enum Attribute : GLuint { position = 0, normal = 1, texCoord = 2, tangent = 3, joints = 4, weights = 5 };

template<typename T>
GLsizeiptr bytes(const std::vector<T> &v)
{
    return GLsizeiptr(v.size() * sizeof(T));
}
} // namespace

GpuMeshCache::GpuMeshCache(QOpenGLFunctions_3_3_Core *gl)
    : m_gl(gl)
    , m_context(QOpenGLContext::currentContext())
{
}

GpuMeshCache::~GpuMeshCache()
{
    if (QOpenGLContext::currentContext() != m_context)
        return; // the context went first and took the objects with it
    for (auto &entry : m_meshes)
        release(entry.second);
}

void GpuMeshCache::release(Mesh &mesh)
{
    m_gl->glDeleteVertexArrays(1, &mesh.vertexArray);
    const GLuint buffers[] = {mesh.shapeBuffer, mesh.attributeBuffer, mesh.indexBuffer, mesh.reducedIndexBuffer};
    m_gl->glDeleteBuffers(4, buffers);
    mesh = {};
}

void GpuMeshCache::purge()
{
    for (auto it = m_meshes.begin(); it != m_meshes.end();) {
        if (it->second.owner.expired()) {
            release(it->second);
            it = m_meshes.erase(it);
        } else {
            ++it;
        }
    }
}

const GpuMeshCache::Mesh &GpuMeshCache::bind(const RenderFrame::Draw &draw, float maxError)
{
    const GeometryElement &element = *draw.element;
    Mesh &mesh = m_meshes[{&element, draw.morphKey}];
    const GLsizeiptr shapeBytes = bytes(element.positions) + bytes(element.normals);
    if (mesh.vertexArray && mesh.owner.lock() != draw.element) {
        release(mesh); // the address now belongs to another element
    }
    if (!mesh.vertexArray) {
        mesh.owner = draw.element;
        m_gl->glGenVertexArrays(1, &mesh.vertexArray);
        m_gl->glBindVertexArray(mesh.vertexArray);

        m_gl->glGenBuffers(1, &mesh.shapeBuffer);
        m_gl->glBindBuffer(GL_ARRAY_BUFFER, mesh.shapeBuffer);
        m_gl->glBufferData(GL_ARRAY_BUFFER, shapeBytes, nullptr,
                           element.morphTargets.empty() ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
        m_gl->glEnableVertexAttribArray(position);
        m_gl->glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        if (!element.normals.empty()) {
            m_gl->glEnableVertexAttribArray(normal);
            m_gl->glVertexAttribPointer(normal, 3, GL_FLOAT, GL_FALSE, 0,
                                        reinterpret_cast<const void *>(bytes(element.positions)));
        } else {
            m_gl->glDisableVertexAttribArray(normal);
        }

        mesh.hasTexCoords = element.texCoords.size() == element.positions.size();
        mesh.hasTangents = element.tangents.size() == element.positions.size();
        mesh.skinned = element.isSkinned() && element.jointWeights.size() == element.positions.size();
        GLsizeiptr offset = 0;
        const GLsizeiptr texBytes = mesh.hasTexCoords ? bytes(element.texCoords) : 0;
        const GLsizeiptr tangentBytes = mesh.hasTangents ? bytes(element.tangents) : 0;
        const GLsizeiptr jointBytes = mesh.skinned ? bytes(element.joints) : 0;
        const GLsizeiptr weightBytes = mesh.skinned ? bytes(element.jointWeights) : 0;
        m_gl->glGenBuffers(1, &mesh.attributeBuffer);
        m_gl->glBindBuffer(GL_ARRAY_BUFFER, mesh.attributeBuffer);
        m_gl->glBufferData(GL_ARRAY_BUFFER, std::max<GLsizeiptr>(texBytes + tangentBytes + jointBytes + weightBytes, 4),
                           nullptr, GL_STATIC_DRAW);
        const auto attach = [&](GLuint index, bool present, GLsizeiptr size, const void *data, auto &&pointer) {
            if (!present) {
                m_gl->glDisableVertexAttribArray(index);
                return;
            }
            m_gl->glBufferSubData(GL_ARRAY_BUFFER, offset, size, data);
            m_gl->glEnableVertexAttribArray(index);
            pointer(reinterpret_cast<const void *>(offset));
            offset += size;
        };
        attach(texCoord, mesh.hasTexCoords, texBytes, element.texCoords.data(), [&](const void *at) {
            m_gl->glVertexAttribPointer(texCoord, 2, GL_FLOAT, GL_FALSE, 0, at);
        });
        attach(tangent, mesh.hasTangents, tangentBytes, element.tangents.data(), [&](const void *at) {
            m_gl->glVertexAttribPointer(tangent, 4, GL_FLOAT, GL_FALSE, 0, at);
        });
        attach(joints, mesh.skinned, jointBytes, element.joints.data(), [&](const void *at) {
            m_gl->glVertexAttribIPointer(joints, 4, GL_UNSIGNED_SHORT, 0, at);
        });
        attach(weights, mesh.skinned, weightBytes, element.jointWeights.data(), [&](const void *at) {
            m_gl->glVertexAttribPointer(weights, 4, GL_FLOAT, GL_FALSE, 0, at);
        });

        m_gl->glGenBuffers(1, &mesh.indexBuffer);
        m_gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
        m_gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes(element.indices), element.indices.data(), GL_STATIC_DRAW);
        mesh.indexCount = GLsizei(element.indices.size());
        mesh.drawCount = mesh.indexCount;
        mesh.extent = meshopt_simplifyScale(&element.positions.front().x, element.positions.size(), sizeof(glm::vec3));
    } else {
        m_gl->glBindVertexArray(mesh.vertexArray);
    }
    useReducedIndices(mesh, element, element.morphTargets.empty() ? maxError : 0.0f);

    // Stream the shape when it changed (a new morph result, or back to the base).
    const void *shape = draw.morphed ? static_cast<const void *>(draw.morphed.get()) : &element;
    const std::uint64_t version = draw.morphed ? draw.morphed->version : 0;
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

namespace {
// The joint that pulls a vertex with at least 80% of its weight, -1 for an
// unskinned element, -2 for a vertex that several joints share.
int dominantJoint(const GeometryElement &element, std::uint32_t vertex)
{
    if (!element.isSkinned())
        return -1;
    const glm::vec4 &weights = element.jointWeights[vertex];
    const float total = weights.x + weights.y + weights.z + weights.w;
    for (int k = 0; k < 4; ++k) {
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
    for (std::size_t i = 0; i + 2 < element.indices.size(); i += 3) {
        const std::uint32_t *triangle = &element.indices[i];
        const int joint = dominantJoint(element, triangle[0]);
        const bool rigid = joint != -2 && dominantJoint(element, triangle[1]) == joint
            && dominantJoint(element, triangle[2]) == joint;
        std::vector<std::uint32_t> &into = rigid ? parts[joint] : result;
        into.insert(into.end(), triangle, triangle + 3);
    }
    for (const auto &[joint, indices] : parts) {
        // Collapses only edges whose removal moves the surface less than the
        // error, keeping open borders and texture seams where they are.
        std::vector<std::uint32_t> reduced(indices.size());
        reduced.resize(meshopt_simplify(reduced.data(), indices.data(), indices.size(), &element.positions.front().x,
                                        element.positions.size(), sizeof(glm::vec3), 0, relativeError,
                                        meshopt_SimplifyLockBorder, nullptr));
        result.insert(result.end(), reduced.begin(), reduced.end());
    }
    return result;
}

// Powers of two of the wanted error (relative to the element's size) keep a
// simplification for as long as the view's scale stays about the same.
void GpuMeshCache::useReducedIndices(Mesh &mesh, const GeometryElement &element, float maxError)
{
    float relative = 0.0f;
    if (maxError > 0.0f && mesh.extent > 0.0f)
        relative = std::exp2(std::floor(std::log2(maxError / mesh.extent)));
    if (relative > 0.0f && relative != mesh.reducedError) {
        const std::vector<std::uint32_t> reduced = simplified(element, relative);
        if (!mesh.reducedIndexBuffer)
            m_gl->glGenBuffers(1, &mesh.reducedIndexBuffer);
        m_gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.reducedIndexBuffer); // into the bound vertex array
        m_gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes(reduced), reduced.data(), GL_STATIC_DRAW);
        mesh.reducedIndexCount = GLsizei(reduced.size());
        mesh.reducedError = relative;
        mesh.reducedBound = true;
    }
    const bool useReduced = relative > 0.0f && mesh.reducedIndexCount > 0;
    if (useReduced != mesh.reducedBound) {
        m_gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, useReduced ? mesh.reducedIndexBuffer : mesh.indexBuffer);
        mesh.reducedBound = useReduced;
    }
    mesh.drawCount = useReduced ? mesh.reducedIndexCount : mesh.indexCount;
}
