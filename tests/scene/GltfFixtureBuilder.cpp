/*
 * Builds a tinygltf model in memory for test fixtures and writes it as GLB or as glTF. The
 * constructor creates one scene and makes it the default, and each add method appends one entry
 * and returns its index, so the index can go into later calls. Accessors come from addData or
 * addSparseVec3, which put their bytes in views through addView, and nodes hang under a parent or
 * under scene 0.
 */
#include "GltfFixtureBuilder.h"

#include <QBuffer>
#include <QImage>

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstring>

GltfFixtureBuilder::GltfFixtureBuilder()
{
    m_model.asset.generator = "murrowvane tests";
    m_model.scenes.emplace_back();
    m_model.defaultScene = 0;
}

int GltfFixtureBuilder::addData(const void *data, std::size_t size, std::size_t count, int componentType, int type,
                                int target)
{
    return addAccessor(addView(data, size, target), componentType, type, count);
}

int GltfFixtureBuilder::addFloats(const std::vector<float> &values, int type)
{
    // The component count comes from the type: VEC3 gives 3, so 12 floats make 4 elements, and the
    // byte size is 4 per float.
    const auto n = std::size_t(tinygltf::GetNumComponentsInType(std::uint32_t(type)));
    return addData(values.data(), values.size() * 4, values.size() / n, TINYGLTF_COMPONENT_TYPE_FLOAT, type);
}

int GltfFixtureBuilder::addQuats(const std::vector<glm::quat> &values)
{
    std::vector<float> xyzw;
    // glTF stores rotations as x, y, z, w, so the components are written out in that order.
    for (const glm::quat &q : values)
        xyzw.insert(xyzw.end(), {q.x, q.y, q.z, q.w});
    return addFloats(xyzw, TINYGLTF_TYPE_VEC4);
}

int GltfFixtureBuilder::addMat4(const std::vector<glm::mat4> &values)
{
    std::vector<float> flat;
    // value_ptr yields the 16 floats column by column, which is also the order glTF uses for
    // matrices.
    for (const glm::mat4 &m : values)
        flat.insert(flat.end(), glm::value_ptr(m), glm::value_ptr(m) + 16);
    return addFloats(flat, TINYGLTF_TYPE_MAT4);
}

int GltfFixtureBuilder::addJoints(const std::vector<glm::u16vec4> &joints)
{
    std::vector<std::uint8_t> bytes;
    for (const glm::u16vec4 &j : joints)
        bytes.insert(bytes.end(), {std::uint8_t(j.x), std::uint8_t(j.y), std::uint8_t(j.z), std::uint8_t(j.w)});
    return addData(bytes.data(), bytes.size(), joints.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4,
                   TINYGLTF_TARGET_ARRAY_BUFFER);
}

int GltfFixtureBuilder::addSparseVec3(std::size_t count, const std::vector<std::uint32_t> &indices,
                                      const std::vector<glm::vec3> &values)
{
    tinygltf::Accessor accessor;
    // With no bufferView, a glTF sparse accessor starts from all zeros and replaces only the
    // listed elements. For example, count 100 with 3 indices describes 100 vectors of which 3 are
    // nonzero.
    accessor.bufferView = -1;
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.count = count;
    accessor.type = TINYGLTF_TYPE_VEC3;
    accessor.sparse.isSparse = true;
    accessor.sparse.count = int(indices.size());
    accessor.sparse.indices.bufferView = addView(indices.data(), indices.size() * 4);
    accessor.sparse.indices.byteOffset = 0; // tinygltf leaves these uninitialised
    accessor.sparse.indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    // Each vec3 value takes 12 bytes, and the indices take 4 bytes each as unsigned ints.
    accessor.sparse.values.bufferView = addView(values.data(), values.size() * 12);
    accessor.sparse.values.byteOffset = 0;
    m_model.accessors.push_back(accessor);
    return int(m_model.accessors.size() - 1);
}

int GltfFixtureBuilder::addTexture(const QImage &image, const char *format)
{
    QByteArray encoded;
    QBuffer device(&encoded);
    device.open(QIODevice::WriteOnly);
    // JPEG is saved at quality 90; -1 leaves the quality at Qt's default for other formats.
    image.save(&device, format, format == std::string("jpg") ? 90 : -1);
    tinygltf::Image entry;
    entry.bufferView = addView(encoded.constData(), std::size_t(encoded.size()));
    entry.mimeType = format == std::string("jpg") ? "image/jpeg" : "image/png";
    m_model.images.push_back(entry);
    tinygltf::Texture texture;
    texture.source = int(m_model.images.size() - 1);
    m_model.textures.push_back(texture);
    return int(m_model.textures.size() - 1);
}

int GltfFixtureBuilder::addNode(const std::string &name, int parent, glm::vec3 translation)
{
    tinygltf::Node node;
    node.name = name;
    // A zero translation is left out, so the node keeps glTF's default placement.
    if (translation != glm::vec3(0.0f))
        node.translation = {translation.x, translation.y, translation.z};
    m_model.nodes.push_back(node);
    const int index = int(m_model.nodes.size() - 1);
    // The parent must be an existing node index; a negative parent makes the node a root of scene
    // 0.
    if (parent >= 0)
        m_model.nodes[std::size_t(parent)].children.push_back(index);
    else
        m_model.scenes[0].nodes.push_back(index);
    return index;
}

bool GltfFixtureBuilder::writeGlb(const QString &path)
{
    // Otherwise the URI is cleared so the buffer goes into the GLB's binary chunk rather than
    // naming an external file.
    if (m_model.buffers.size() == 1 && m_model.buffers[0].data.empty())
        m_model.buffers.clear(); // a GLB may not carry an empty binary chunk
    else
        m_model.buffers[0].uri.clear();
    tinygltf::TinyGLTF writer;
    // The flags are: embed images, embed buffers, no pretty printing, binary output.
    return writer.WriteGltfSceneToFile(&m_model, path.toStdString(), true, true, false, true);
}

bool GltfFixtureBuilder::writeGltf(const QString &path)
{
    tinygltf::TinyGLTF writer;
    // The same model is written as text JSON, pretty printed, with the buffers embedded in the
    // file.
    return writer.WriteGltfSceneToFile(&m_model, path.toStdString(), true, true, true, false);
}
