#pragma once

#include <QString>

#include <tiny_gltf.h>

#include <glm/gtc/type_precision.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

class QImage;

// Builds small glTF files in code for tests and benchmarks: one binary
// buffer, accessors appended to it, nodes, meshes, skins and animations on
// the tinygltf model, written with tinygltf's writer.
class GltfFixtureBuilder
{
public:
    GltfFixtureBuilder();

    tinygltf::Model &model() { return m_model; }

    int addFloats(const std::vector<float> &values, int type);
    int addVec2(const std::vector<glm::vec2> &values);
    int addVec3(const std::vector<glm::vec3> &values, bool withBounds = false);
    int addVec4(const std::vector<glm::vec4> &values);
    int addQuats(const std::vector<glm::quat> &values); // x y z w
    int addMat4(const std::vector<glm::mat4> &values);
    int addIndices(const std::vector<std::uint32_t> &indices);
    int addJoints(const std::vector<glm::u16vec4> &joints);
    // A VEC3 accessor of `count` zeros with the given substitutions and no
    // buffer view of its own (the usual form of sparse morph targets).
    int addSparseVec3(std::size_t count, const std::vector<std::uint32_t> &indices,
                      const std::vector<glm::vec3> &values);
    // An image stored in the buffer ("png" or "jpg") and a texture on it.
    int addTexture(const QImage &image, const char *format = "png");

    // A node; with a parent >= 0 it becomes that node's child, otherwise a
    // root of the scene.
    int addNode(const std::string &name, int parent = -1, glm::vec3 translation = glm::vec3(0.0f));

    bool writeGlb(const QString &path);
    bool writeGltf(const QString &path); // text form with the buffer as a data URI

private:
    int addView(const void *data, std::size_t size, int target = 0);
    int addAccessor(const void *data, std::size_t size, std::size_t count, int componentType, int type,
                    int target = 0);

    tinygltf::Model m_model;
};
