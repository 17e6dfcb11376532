#pragma once

#include "tools/assetkit/Skeleton.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <tiny_gltf.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assetkit {

// Builds a glTF model whose data lives in one binary buffer and writes it as
// a GLB file. Every array is stored in its own 4-byte aligned buffer view.
// Call addSkeleton first, before any other node.
class GltfWriter
{
public:
    GltfWriter();

    tinygltf::Model &model() { return m_model; }

    // Vertex attributes (target ARRAY_BUFFER). Positions get min and max, as
    // glTF requires.
    int addPositions(const std::vector<glm::vec3> &values);
    int addVec3(const std::vector<glm::vec3> &values, bool withBounds = false);
    int addVec2(const std::vector<glm::vec2> &values);
    int addVec4(const std::vector<glm::vec4> &values);
    int addJoints(const std::vector<std::array<std::uint16_t, 4>> &values);
    // Triangle indices, 16-bit when they fit.
    int addIndices(const std::vector<std::uint32_t> &values);

    // Non-vertex data: animation inputs and outputs, inverse bind matrices.
    int addScalars(const std::vector<float> &values, bool withBounds = false);
    int addQuaternions(const std::vector<glm::vec4> &values);
    int addTranslations(const std::vector<glm::vec3> &values);
    int addMatrices(const std::vector<glm::mat4> &values);

    // An embedded PNG; returns the image index.
    int addPng(const std::vector<std::uint8_t> &png, const std::string &name);

    // A linear sampler (key times in `input`, values in `output`) and the
    // channel that drives `path` ("rotation", "translation", ...) of `node`
    // with it.
    static void addChannel(tinygltf::Animation &animation, int node, const char *path, int input, int output);

    // Adds the node "Armature" with the skeleton's bones below it (each
    // at its rest translation) as the scene's root. Bone i becomes node
    // firstBoneNode() + i.
    void addSkeleton(const Skeleton &skeleton);
    static constexpr int armatureNode = 0;
    static constexpr int firstBoneNode = 1;

    std::vector<std::uint8_t> toGlb() const;

    // The building blocks of the typed helpers above: raw bytes appended to
    // the buffer as a 4-byte aligned view, and an accessor over a view.
    int addView(const void *data, std::size_t bytes, int target = 0);
    int addAccessor(int view, int componentType, int type, std::size_t count);

protected:
    tinygltf::Model m_model;
};

} // namespace assetkit
