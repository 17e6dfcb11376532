#pragma once

#include "scene/AnimationClip.h"

#include <QString>

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class Scene;
class SceneNode;
struct GeometryElement;

// A model loaded through the scene layer and posed by an animation clip the
// way the desktop avatar plays it (a player bound by bone names), with its
// skinned vertices computed on the CPU: no OpenGL display needed.
class PosedAvatar
{
public:
    // How long loading a model or animation file may take: the generated
    // avatars are large, and the build may keep the machine busy.
    static constexpr double loadTimeoutSeconds = 120.0;

    // Throws GltfLoadError.
    explicit PosedAvatar(const QString &modelPath);
    ~PosedAvatar();

    // The pose of clip at `seconds` of its own time.
    void pose(const std::shared_ptr<const AnimationClip> &clip, double seconds);

    struct Surface
    {
        std::vector<glm::vec3> positions; // world space
        std::vector<std::uint32_t> indices; // triangle list
    };
    // Every triangle of the model in the current pose.
    Surface surface() const;
    // Every stride-th vertex in the current pose: a cheap sketch of it.
    std::vector<glm::vec3> sampledVertices(std::size_t stride) const;

private:
    struct Part
    {
        std::shared_ptr<SceneNode> node;
        std::shared_ptr<const GeometryElement> element;
    };
    // Calls visit(world position) for the part's vertices 0, stride, 2 x stride, ...
    template <typename Visit>
    static void forEachVertex(const Part &part, std::size_t stride, Visit &&visit);

    std::shared_ptr<Scene> m_scene;
    std::vector<Part> m_parts;
};
