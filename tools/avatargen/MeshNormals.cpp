/*
 * Builds smooth per-vertex normals. Each triangle's unnormalised cross product, whose length is
 * twice its area, is added to the weld target of each of its corners. Every vertex then reads its
 * target's sum and normalises it, so welded copies get identical normals.
 */
#include "tools/avatargen/MeshNormals.h"

#include <glm/geometric.hpp>

std::vector<glm::vec3> meshNormals(const std::vector<glm::vec3> &positions, const std::vector<MeshData::Part> &parts,
                                   const std::vector<std::uint32_t> &welds)
{
    std::vector<glm::vec3> sums(positions.size(), glm::vec3(0.0f));
    for (const MeshData::Part &part : parts) {
        for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
            const std::uint32_t a = part.indices[t], b = part.indices[t + 1], c = part.indices[t + 2];
            const glm::vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
            sums[welds[a]] += n;
            sums[welds[b]] += n;
            sums[welds[c]] += n;
        }
    }
    std::vector<glm::vec3> normals(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const glm::vec3 n = sums[welds[i]];
        const float length = glm::length(n);
        // A near-zero sum falls back to +Z. This happens when no triangle touches the weld group,
        // or when its faces cancel out.
        normals[i] = length > 1e-12f ? n / length : glm::vec3(0.0f, 0.0f, 1.0f);
    }
    return normals;
}
