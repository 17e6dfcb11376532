#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// One skinned mesh of the avatar (one glTF mesh and node): shared vertex
// arrays, one index list per material, and optional morph targets given as
// the displaced positions and normals of every vertex.
struct MeshData
{
    struct Part
    {
        std::string material;
        std::vector<std::uint32_t> indices;
    };

    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<std::array<std::uint16_t, 4>> joints;
    std::vector<glm::vec4> weights;
    std::vector<Part> parts;

    // One entry per morph target (in the avatar's target order), each as
    // long as positions; empty when the mesh has no targets.
    std::vector<std::vector<glm::vec3>> targetPositions;
    std::vector<std::vector<glm::vec3>> targetNormals;

    std::size_t vertexCount() const { return positions.size(); }

    // The part for a material, created on first use.
    Part &part(const std::string &material)
    {
        for (Part &existing : parts) {
            if (existing.material == material)
                return existing;
        }
        parts.push_back(Part{material, {}});
        return parts.back();
    }

    // Drops the triangles `keep` rejects and the vertices no triangle uses
    // any more (with their morph target data).
    template<typename Keep>
    void dropTriangles(Keep keep)
    {
        std::vector<std::uint32_t> remap(positions.size(), UINT32_MAX);
        std::vector<std::uint32_t> order;
        for (Part &p : parts) {
            std::vector<std::uint32_t> kept;
            for (std::size_t t = 0; t + 2 < p.indices.size(); t += 3) {
                if (!keep(positions[p.indices[t]], positions[p.indices[t + 1]], positions[p.indices[t + 2]]))
                    continue;
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::uint32_t v = p.indices[t + k];
                    if (remap[v] == UINT32_MAX) {
                        remap[v] = std::uint32_t(order.size());
                        order.push_back(v);
                    }
                    kept.push_back(remap[v]);
                }
            }
            p.indices = std::move(kept);
        }
        const auto pick = [&](auto &values) {
            if (values.empty())
                return;
            std::remove_reference_t<decltype(values)> picked;
            picked.reserve(order.size());
            for (const std::uint32_t v : order)
                picked.push_back(values[v]);
            values = std::move(picked);
        };
        pick(positions);
        pick(normals);
        pick(uvs);
        pick(joints);
        pick(weights);
        for (auto &target : targetPositions)
            pick(target);
        for (auto &target : targetNormals)
            pick(target);
    }

    // Appends vertices (with normals and texture coordinates) and returns
    // the index of the first.
    std::uint32_t addVertices(const std::vector<glm::vec3> &newPositions, const std::vector<glm::vec3> &newNormals,
                              const std::vector<glm::vec2> &newUvs)
    {
        const auto first = std::uint32_t(positions.size());
        positions.insert(positions.end(), newPositions.begin(), newPositions.end());
        normals.insert(normals.end(), newNormals.begin(), newNormals.end());
        uvs.insert(uvs.end(), newUvs.begin(), newUvs.end());
        return first;
    }
};
