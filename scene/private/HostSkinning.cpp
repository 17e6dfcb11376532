/*
 * Skins vertices on the CPU. For each listed vertex, it blends that vertex's joint matrices by
 * weight into four four-lane columns, then moves the position as a point, the normal by the
 * cofactor columns and the tangent by the linear part. The vector types rely on the GCC/Clang
 * vector extension.
 */
#include "HostSkinning.h"

#include "scene/GeometryElement.h"

#include <cstring>

namespace {
// Four floats in one register (SSE, NEON): a matrix column, or a vector
// with a spare lane.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int __attribute__((vector_size(16)));

// memcpy avoids the 16-byte alignment a direct Float4 read from float data would require.
Float4 load(const float *at)
{
    Float4 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void store3(glm::vec3 &out, Float4 v)
{
    out = glm::vec3(v[0], v[1], v[2]);
}

Float4 cross(Float4 a, Float4 b)
{
    // The shuffles give (y, z, x) and (z, x, y); lane 3 works out to a.w·b.w − a.w·b.w = 0.
    const Int4 yzx{1, 2, 0, 3};
    const Int4 zxy{2, 0, 1, 3};
    return __builtin_shuffle(a, yzx) * __builtin_shuffle(b, zxy) - __builtin_shuffle(a, zxy) * __builtin_shuffle(b, yzx);
}
} // namespace

void HostSkinning::skin(const GeometryElement &element, const std::vector<glm::vec3> &positions,
                        const std::vector<glm::vec3> &normals, const glm::mat4 *jointMatrices, int jointCount,
                        const glm::mat4 &model, const std::vector<std::uint32_t> &vertices, glm::vec3 *positionsOut,
                        glm::vec3 *normalsOut, glm::vec4 *tangentsOut)
{
    const bool withNormals = normals.size() == positions.size();
    const bool withTangents = tangentsOut && element.tangents.size() == positions.size();
    const float *joints = reinterpret_cast<const float *>(jointMatrices);
    const float *fallback = reinterpret_cast<const float *>(&model);
    const auto one = [&](std::uint32_t v) {
        float w[4];
        std::uint16_t j[4];
        std::memcpy(w, &element.jointWeights[v], sizeof w);
        std::memcpy(j, &element.joints[v], sizeof j);
        // The blended matrix's columns, as the shader sums them.
        Float4 c0, c1, c2, c3;
        // Vertices that follow no joint are moved by the draw's model matrix instead.
        if (GeometryElement::followsJoints(element.jointWeights[v])) {
            c0 = c1 = c2 = c3 = Float4{};
            const auto add = [&](int k) {
                // An index at or beyond jointCount reads matrix 0 with weight 0, so it adds
                // nothing and reads nothing out of range.
                const bool known = j[k] < jointCount;
                const float *matrix = joints + (known ? std::size_t(j[k]) * 16 : 0);
                const float weight = known ? w[k] : 0.0f;
                c0 += weight * load(matrix);
                c1 += weight * load(matrix + 4);
                c2 += weight * load(matrix + 8);
                c3 += weight * load(matrix + 12);
            };
            add(0);
            add(1);
            add(2);
            add(3);
            // Divides by the sum of all four stored weights; for example, (0.2, 0.2, 0, 0) sums to
            // 0.4 and gives a scale of 2.5.
            const float scale = 1.0f / (w[0] + w[1] + w[2] + w[3]);
            c0 *= scale;
            c1 *= scale;
            c2 *= scale;
            c3 *= scale;
        } else {
            c0 = load(fallback);
            c1 = load(fallback + 4);
            c2 = load(fallback + 8);
            c3 = load(fallback + 12);
        }
        const glm::vec3 &p = positions[v];
        // c3 is added unscaled: the position is treated as a point with w = 1.
        store3(positionsOut[v], c0 * p.x + c1 * p.y + c2 * p.z + c3);
        if (withNormals) {
            // The cofactor matrix's columns: the inverse transpose up to scale.
            const glm::vec3 &n = normals[v];
            store3(normalsOut[v], cross(c1, c2) * n.x + cross(c2, c0) * n.y + cross(c0, c1) * n.z);
        }
        if (withTangents) {
            const glm::vec4 &t = element.tangents[v];
            const Float4 moved = c0 * t.x + c1 * t.y + c2 * t.z;
            // The tangent's w, its handedness sign, is kept as it is.
            tangentsOut[v] = glm::vec4(moved[0], moved[1], moved[2], t.w);
        }
    };
    // An empty list means every vertex, in index order.
    if (vertices.empty()) {
        for (std::uint32_t v = 0; v < std::uint32_t(positions.size()); ++v)
            one(v);
    } else {
        for (std::uint32_t v : vertices)
            one(v);
    }
}
