#include "tools/avatargen/SkeletonPose.h"

#include <glm/gtc/matrix_transform.hpp>

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>

SkeletonPose::SkeletonPose(const assetkit::Skeleton &skeleton)
    : m_skeleton(skeleton), m_rotations(std::size_t(skeleton.size()), glm::quat(1.0f, 0.0f, 0.0f, 0.0f))
{
    for (int i = 0; i < skeleton.size(); ++i)
        m_translations.push_back(skeleton.localTranslation(i));
}

void SkeletonPose::setRotation(const std::string &bone, glm::quat rotation)
{
    const int index = m_skeleton.find(bone);
    if (index >= 0)
        m_rotations[std::size_t(index)] = rotation;
}

void SkeletonPose::setTranslation(const std::string &bone, glm::vec3 translation)
{
    const int index = m_skeleton.find(bone);
    if (index >= 0)
        m_translations[std::size_t(index)] = translation;
}

bool SkeletonPose::sampleAnimation(const std::string &path, float time)
{
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string error, warning;
    if (!loader.LoadBinaryFromFile(&model, &error, &warning, path) || model.animations.empty())
        return false;
    const auto floats = [&](int accessorIndex) {
        const tinygltf::Accessor &accessor = model.accessors[std::size_t(accessorIndex)];
        const tinygltf::BufferView &view = model.bufferViews[std::size_t(accessor.bufferView)];
        const int width = accessor.type == TINYGLTF_TYPE_SCALAR ? 1 : accessor.type == TINYGLTF_TYPE_VEC3 ? 3 : 4;
        std::vector<float> values(accessor.count * std::size_t(width));
        std::memcpy(values.data(), model.buffers[std::size_t(view.buffer)].data.data() + view.byteOffset + accessor.byteOffset,
                    values.size() * sizeof(float));
        return values;
    };
    for (const tinygltf::AnimationChannel &channel : model.animations[0].channels) {
        const tinygltf::AnimationSampler &sampler = model.animations[0].samplers[std::size_t(channel.sampler)];
        const std::vector<float> times = floats(sampler.input);
        const std::vector<float> values = floats(sampler.output);
        const float t = std::clamp(time, times.front(), times.back());
        std::size_t k = 0;
        while (k + 2 < times.size() && times[k + 1] < t)
            ++k;
        const float span = times.size() > 1 ? times[k + 1] - times[k] : 1.0f;
        const float f = times.size() > 1 ? std::clamp((t - times[k]) / span, 0.0f, 1.0f) : 0.0f;
        const std::size_t next = std::min(k + 1, times.size() - 1);
        const std::string &bone = model.nodes[std::size_t(channel.target_node)].name;
        if (channel.target_path == "rotation") {
            const glm::quat a(values[k * 4 + 3], values[k * 4], values[k * 4 + 1], values[k * 4 + 2]);
            const glm::quat b(values[next * 4 + 3], values[next * 4], values[next * 4 + 1], values[next * 4 + 2]);
            setRotation(bone, glm::slerp(a, b, f));
        } else if (channel.target_path == "translation") {
            const glm::vec3 a(values[k * 3], values[k * 3 + 1], values[k * 3 + 2]);
            const glm::vec3 b(values[next * 3], values[next * 3 + 1], values[next * 3 + 2]);
            setTranslation(bone, a + (b - a) * f);
        }
    }
    return true;
}

std::vector<glm::mat4> SkeletonPose::skinningMatrices() const
{
    std::vector<glm::mat4> world(std::size_t(m_skeleton.size()));
    std::vector<glm::mat4> result(world.size());
    for (int i = 0; i < m_skeleton.size(); ++i) {
        const glm::mat4 local = glm::translate(glm::mat4(1.0f), m_translations[std::size_t(i)]) * glm::mat4_cast(m_rotations[std::size_t(i)]);
        const int parent = m_skeleton.bone(i).parent;
        world[std::size_t(i)] = parent < 0 ? local : world[std::size_t(parent)] * local;
        result[std::size_t(i)] = world[std::size_t(i)] * glm::translate(glm::mat4(1.0f), -m_skeleton.bone(i).head);
    }
    return result;
}
