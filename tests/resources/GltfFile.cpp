/*
 * Reads a binary glTF file once in the constructor and answers lookups over the loaded tinygltf
 * model. It finds nodes by name and their parents, and decodes accessor data into floats, vectors,
 * joint indices or vertex indices. It also gives a named node's mesh with its morph target names
 * and offsets. Every accessor reader goes through data(), which resolves the buffer view and byte
 * stride, then copies element by element, so interleaved and tightly packed buffers read alike.
 * Indices are used without range checks, so callers need a loaded model and valid accessor
 * indices.
 */
#include "GltfFile.h"

#include <cstring>

GltfFile::GltfFile(const QString &path)
{
    tinygltf::TinyGLTF loader;
    std::string warning;
    // Only the binary GLB loader is used and its warnings are discarded. On failure m_error holds
    // tinygltf's message and loaded() is false.
    m_loaded = loader.LoadBinaryFromFile(&m_model, &m_error, &warning, path.toStdString());
}

int GltfFile::node(const std::string &name) const
{
    // Linear scan; with duplicate names the lowest node index wins.
    for (std::size_t i = 0; i < m_model.nodes.size(); ++i) {
        if (m_model.nodes[i].name == name)
            return int(i);
    }
    return -1;
}

int GltfFile::parent(int child) const
{
    // Searches every node's children for the index, so a root node, or an index no node lists,
    // gives -1.
    for (std::size_t i = 0; i < m_model.nodes.size(); ++i) {
        for (const int c : m_model.nodes[i].children) {
            if (c == child)
                return int(i);
        }
    }
    return -1;
}

std::vector<std::string> GltfFile::nodeNames() const
{
    std::vector<std::string> names;
    // Names are in node-index order, so the name at position i belongs to node i.
    for (const tinygltf::Node &n : m_model.nodes)
        names.push_back(n.name);
    return names;
}

const unsigned char *GltfFile::data(const tinygltf::Accessor &accessor, std::size_t &stride, std::size_t elementSize) const
{
    const tinygltf::BufferView &view = m_model.bufferViews[std::size_t(accessor.bufferView)];
    // A zero byteStride means tightly packed, so the element size the caller passes becomes the
    // stride; for example, a float VEC3 with no stride gives 12.
    stride = view.byteStride ? view.byteStride : elementSize;
    // The start is the buffer's bytes, plus the view's offset, plus the accessor's offset within
    // that view.
    return m_model.buffers[std::size_t(view.buffer)].data.data() + view.byteOffset + accessor.byteOffset;
}

std::vector<float> GltfFile::floats(int index) const
{
    const tinygltf::Accessor &accessor = m_model.accessors[std::size_t(index)];
    // Components per element, e.g. 3 for VEC3. Each is copied as 4 bytes, so the accessor's
    // component type must be float.
    const int width = tinygltf::GetNumComponentsInType(std::uint32_t(accessor.type));
    std::size_t stride = 0;
    const unsigned char *bytes = data(accessor, stride, std::size_t(width) * 4);
    std::vector<float> values(accessor.count * std::size_t(width));
    for (std::size_t i = 0; i < accessor.count; ++i)
        std::memcpy(&values[i * std::size_t(width)], bytes + i * stride, std::size_t(width) * 4);
    return values;
}

std::vector<glm::vec3> GltfFile::vec3s(int index) const
{
    const std::vector<float> f = floats(index);
    // Groups the flat floats by three; a 5-element VEC3 accessor gives 15 floats and so 5 vectors.
    std::vector<glm::vec3> out(f.size() / 3);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {f[i * 3], f[i * 3 + 1], f[i * 3 + 2]};
    return out;
}

std::vector<glm::vec4> GltfFile::vec4s(int index) const
{
    const std::vector<float> f = floats(index);
    // Same grouping by four, e.g. for rotations or weights.
    std::vector<glm::vec4> out(f.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {f[i * 4], f[i * 4 + 1], f[i * 4 + 2], f[i * 4 + 3]};
    return out;
}

std::vector<std::array<int, 4>> GltfFile::joints(int index) const
{
    const tinygltf::Accessor &accessor = m_model.accessors[std::size_t(index)];
    // Joints are four unsigned components per vertex. UNSIGNED_SHORT reads 2 bytes each, and every
    // other type is read as single bytes, so a packed element is 8 or 4 bytes.
    const std::size_t size = accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2 : 1;
    std::size_t stride = 0;
    const unsigned char *bytes = data(accessor, stride, size * 4);
    std::vector<std::array<int, 4>> out(accessor.count);
    for (std::size_t i = 0; i < accessor.count; ++i) {
        for (std::size_t k = 0; k < 4; ++k) {
            if (size == 2) {
                std::uint16_t value = 0;
                // memcpy avoids an unaligned 16-bit read at a strided address; the value is taken
                // in host byte order.
                std::memcpy(&value, bytes + i * stride + k * 2, 2);
                out[i][k] = value;
            } else {
                out[i][k] = bytes[i * stride + k];
            }
        }
    }
    return out;
}

std::vector<std::uint32_t> GltfFile::indices(int index) const
{
    const tinygltf::Accessor &accessor = m_model.accessors[std::size_t(index)];
    // Index width follows the component type: 4 bytes for UNSIGNED_INT, 2 for UNSIGNED_SHORT,
    // otherwise 1.
    const std::size_t size = accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT ? 4
        : accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT             ? 2
                                                                                       : 1;
    std::size_t stride = 0;
    const unsigned char *bytes = data(accessor, stride, size);
    std::vector<std::uint32_t> out(accessor.count);
    for (std::size_t i = 0; i < accessor.count; ++i) {
        std::uint32_t value = 0;
        // Copying size bytes into a zeroed 32-bit value widens 1- and 2-byte indices. This puts
        // them in the low end only on a little-endian host.
        std::memcpy(&value, bytes + i * stride, size);
        out[i] = value;
    }
    return out;
}

const tinygltf::Mesh *GltfFile::meshOf(const std::string &nodeName) const
{
    const int index = node(nodeName);
    // Both a missing node and a node without a mesh (index -1) give nullptr.
    if (index < 0 || m_model.nodes[std::size_t(index)].mesh < 0)
        return nullptr;
    // The pointer refers into m_model and is valid only while this GltfFile lives.
    return &m_model.meshes[std::size_t(m_model.nodes[std::size_t(index)].mesh)];
}

std::vector<std::string> GltfFile::targetNames(const tinygltf::Mesh &mesh) const
{
    std::vector<std::string> names;
    // Morph target names aren't part of core glTF; they come from the mesh's extras.targetNames
    // array, and a mesh without it yields an empty list.
    if (!mesh.extras.Has("targetNames"))
        return names;
    const tinygltf::Value &list = mesh.extras.Get("targetNames");
    for (std::size_t i = 0; i < list.ArrayLen(); ++i)
        names.push_back(list.Get(int(i)).Get<std::string>());
    return names;
}

std::vector<glm::vec3> GltfFile::targetOffsets(const tinygltf::Mesh &mesh, const std::string &target) const
{
    const std::vector<std::string> names = targetNames(mesh);
    // A name's position in targetNames is also its index in the primitive's targets, so the first
    // match picks targets[i]; an unknown name gives an empty vector.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == target)
            return vec3s(mesh.primitives[0].targets[i].at("POSITION"));
    }
    return {};
}

std::vector<glm::vec3> GltfFile::positions(const tinygltf::Mesh &mesh) const
{
    // Base vertex positions of the first primitive, the values that targetOffsets() are relative
    // to.
    return vec3s(mesh.primitives[0].attributes.at("POSITION"));
}
