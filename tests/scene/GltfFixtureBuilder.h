#pragma once

#include "tools/assetkit/GltfWriter.h"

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

// Builds small glTF files in code for tests and benchmarks: the asset
// generators' buffer writer plus what only fixtures need (byte joints,
// sparse accessors, textures from images, free node trees, .gltf text).
class GltfFixtureBuilder : public assetkit::GltfWriter
{
public:
    GltfFixtureBuilder();

    using assetkit::GltfWriter::addJoints;

    int addFloats(const std::vector<float> &values, int type);
    int addQuats(const std::vector<glm::quat> &values); // x y z w
    int addMat4(const std::vector<glm::mat4> &values);
    // Joint indices stored as bytes, the smallest form glTF allows.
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
    int addData(const void *data, std::size_t size, std::size_t count, int componentType, int type, int target = 0);
};
