/*
 * Collects a glTF 2.0 model in memory and serializes it as GLB. Every typed add helper goes
 * through addView, which appends raw bytes to the single buffer the constructor creates, and then
 * through addAccessor, which describes those bytes. Each returns the new index, which the caller
 * wires into meshes, skins, animations or images. addSkeleton lays out fixed node indices, so it
 * has to run while the node list is still empty.
 */
#include "tools/assetkit/GltfWriter.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <limits>
#include <sstream>

namespace assetkit {

GltfWriter::GltfWriter()
{
    // Buffer 0 is created here and never replaced; addView writes every view into it and sets
    // view.buffer to 0.
    m_model.asset.version = "2.0";
    m_model.asset.generator = "Murrowvane asset generator";
    m_model.buffers.emplace_back();
}

int GltfWriter::addView(const void *data, std::size_t bytes, int target)
{
    std::vector<unsigned char> &buffer = m_model.buffers[0].data;
    // Pads with zero bytes to a 4-byte boundary so that each view starts aligned for floats and
    // 32-bit indices: after 6 bytes, two zeros are added and the next view starts at offset 8.
    while (buffer.size() % 4 != 0)
        buffer.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = buffer.size();
    view.byteLength = bytes;
    view.target = target;
    const auto *begin = static_cast<const unsigned char *>(data);
    buffer.insert(buffer.end(), begin, begin + bytes);
    m_model.bufferViews.push_back(view);
    // Views and accessors are only ever appended, so a returned index stays valid for the writer's
    // lifetime.
    return int(m_model.bufferViews.size()) - 1;
}

int GltfWriter::addAccessor(int view, int componentType, int type, std::size_t count)
{
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.byteOffset = 0;
    accessor.componentType = componentType;
    accessor.type = type;
    accessor.count = count;
    m_model.accessors.push_back(accessor);
    return int(m_model.accessors.size()) - 1;
}

int GltfWriter::addPositions(const std::vector<glm::vec3> &values)
{
    return addVec3(values, true);
}

int GltfWriter::addVec3(const std::vector<glm::vec3> &values, bool withBounds)
{
    const int view = addView(values.data(), values.size() * sizeof(glm::vec3), TINYGLTF_TARGET_ARRAY_BUFFER);
    const int index = addAccessor(view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, values.size());
    if (withBounds) {
        glm::vec3 low(std::numeric_limits<float>::max());
        glm::vec3 high(std::numeric_limits<float>::lowest());
        for (const glm::vec3 &value : values) {
            low = glm::min(low, value);
            high = glm::max(high, value);
        }
        // An empty array would otherwise keep the float extremes as its bounds, so zeros are
        // written instead.
        if (values.empty())
            low = high = glm::vec3(0.0f);
        m_model.accessors[index].minValues = {low.x, low.y, low.z};
        m_model.accessors[index].maxValues = {high.x, high.y, high.z};
    }
    return index;
}

int GltfWriter::addVec2(const std::vector<glm::vec2> &values)
{
    const int view = addView(values.data(), values.size() * sizeof(glm::vec2), TINYGLTF_TARGET_ARRAY_BUFFER);
    return addAccessor(view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, values.size());
}

int GltfWriter::addVec4(const std::vector<glm::vec4> &values)
{
    const int view = addView(values.data(), values.size() * sizeof(glm::vec4), TINYGLTF_TARGET_ARRAY_BUFFER);
    return addAccessor(view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, values.size());
}

int GltfWriter::addJoints(const std::vector<std::array<std::uint16_t, 4>> &values)
{
    const int view = addView(values.data(), values.size() * sizeof(values[0]), TINYGLTF_TARGET_ARRAY_BUFFER);
    return addAccessor(view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, values.size());
}

int GltfWriter::addIndices(const std::vector<std::uint32_t> &values)
{
    const std::uint32_t largest = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    // Indices narrow to 16 bits only while the largest is below 65535. A largest of 65534 gives
    // 2-byte indices; 65535 or 70000 give 4-byte ones. The accessor count is the same either way.
    if (largest < 65535) {
        std::vector<std::uint16_t> narrow(values.begin(), values.end());
        const int view = addView(narrow.data(), narrow.size() * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        return addAccessor(view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, values.size());
    }
    const int view = addView(values.data(), values.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    return addAccessor(view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, values.size());
}

int GltfWriter::addScalars(const std::vector<float> &values, bool withBounds)
{
    const int view = addView(values.data(), values.size() * sizeof(float), 0);
    const int index = addAccessor(view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, values.size());
    // Bounds are skipped for an empty array rather than filled with placeholder values.
    if (withBounds && !values.empty()) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        m_model.accessors[index].minValues = {*low};
        m_model.accessors[index].maxValues = {*high};
    }
    return index;
}

int GltfWriter::addQuaternions(const std::vector<glm::vec4> &values)
{
    const int view = addView(values.data(), values.size() * sizeof(glm::vec4), 0);
    return addAccessor(view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, values.size());
}

int GltfWriter::addTranslations(const std::vector<glm::vec3> &values)
{
    const int view = addView(values.data(), values.size() * sizeof(glm::vec3), 0);
    return addAccessor(view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, values.size());
}

int GltfWriter::addMatrices(const std::vector<glm::mat4> &values)
{
    // glm stores matrices column by column, as glTF does.
    const int view = addView(values.data(), values.size() * sizeof(glm::mat4), 0);
    return addAccessor(view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, values.size());
}

int GltfWriter::addPng(const std::vector<std::uint8_t> &png, const std::string &name)
{
    tinygltf::Image image;
    image.name = name;
    image.mimeType = "image/png";
    // The PNG bytes live in the shared buffer as an untyped view, and the image points at that
    // view instead of a URI.
    image.bufferView = addView(png.data(), png.size(), 0);
    m_model.images.push_back(image);
    return int(m_model.images.size()) - 1;
}

void GltfWriter::addSkeleton(const Skeleton &skeleton)
{
    tinygltf::Node armature;
    armature.name = "Armature";
    // The armature is pushed first so that it gets index armatureNode (0), and bone i then lands
    // at firstBoneNode + i; both hold only while no node was added before.
    m_model.nodes.push_back(armature);
    for (int i = 0; i < skeleton.size(); ++i) {
        tinygltf::Node node;
        node.name = skeleton.bone(i).name;
        const glm::vec3 t = skeleton.localTranslation(i);
        node.translation = {t.x, t.y, t.z};
        m_model.nodes.push_back(node);
        const int parent = skeleton.bone(i).parent;
        // Each bone's parent comes earlier in the skeleton, so its node already exists. Bone 3
        // with parent 2 becomes node 4 and joins the children of node 3, while a root bone joins
        // the armature.
        m_model.nodes[std::size_t(parent < 0 ? armatureNode : firstBoneNode + parent)].children.push_back(firstBoneNode + i);
    }
    tinygltf::Scene scene;
    scene.name = "Scene";
    // The scene's only root is the armature, which carries every bone below it.
    scene.nodes = {armatureNode};
    m_model.scenes.push_back(scene);
    m_model.defaultScene = 0;
}

std::vector<std::uint8_t> GltfWriter::toGlb() const
{
    tinygltf::TinyGLTF gltf;
    std::ostringstream stream(std::ios::binary);
    // The flags ask for compact JSON and binary GLB output. It is written into the string stream
    // and then copied into the returned bytes.
    gltf.WriteGltfSceneToStream(&m_model, stream, false, true);
    const std::string bytes = stream.str();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void GltfWriter::addChannel(tinygltf::Animation &animation, int node, const char *path, int input, int output)
{
    tinygltf::AnimationSampler sampler;
    sampler.input = input;
    sampler.output = output;
    sampler.interpolation = "LINEAR";
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    // The channel refers to the sampler just appended, which is the last one in the animation.
    channel.sampler = int(animation.samplers.size() - 1);
    channel.target_node = node;
    channel.target_path = path;
    animation.channels.push_back(channel);
}

} // namespace assetkit
