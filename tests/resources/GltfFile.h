#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <tiny_gltf.h>

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A GLB file read back with tinygltf, with the lookups the asset tests need.
class GltfFile
{
public:
    explicit GltfFile(const QString &path);

    bool loaded() const { return m_loaded; }
    const std::string &error() const { return m_error; }
    const tinygltf::Model &model() const { return m_model; }

    int node(const std::string &name) const; // -1 when absent
    int parent(int node) const;              // -1 for roots
    std::vector<std::string> nodeNames() const;

    std::vector<float> floats(int accessor) const;
    std::vector<glm::vec3> vec3s(int accessor) const;
    std::vector<glm::vec4> vec4s(int accessor) const;
    std::vector<std::array<int, 4>> joints(int accessor) const;
    std::vector<std::uint32_t> indices(int accessor) const;

    // The mesh of a named node, its morph target names (extras.targetNames)
    // and one target's position offsets (from the first primitive).
    const tinygltf::Mesh *meshOf(const std::string &nodeName) const;
    std::vector<std::string> targetNames(const tinygltf::Mesh &mesh) const;
    std::vector<glm::vec3> targetOffsets(const tinygltf::Mesh &mesh, const std::string &target) const;
    std::vector<glm::vec3> positions(const tinygltf::Mesh &mesh) const;

private:
    const unsigned char *data(const tinygltf::Accessor &accessor, std::size_t &stride, std::size_t elementSize) const;

    tinygltf::Model m_model;
    bool m_loaded = false;
    std::string m_error;
};
