#pragma once

#include "AnimationClip.h"
#include "GltfLoadError.h"

#include <QString>

#include <memory>
#include <vector>

class Scene;

// Reads glTF 2.0 files (.glb or .gltf): the default scene with its named
// nodes, meshes, morph targets (names from mesh.extras.targetNames), skins,
// materials, textures, cameras and lights, and the animations as clips.
//
// Loading runs on a worker thread and the call waits for it at most
// `timeoutSeconds`; past that it throws a timed-out GltfLoadError and the late
// result is dropped when it arrives. Every failure is a GltfLoadError.
class GltfLoader
{
public:
    static constexpr double defaultTimeoutSeconds = 5.0;

    struct Asset
    {
        std::shared_ptr<Scene> scene; // nothing when the file has no scene
        std::vector<std::shared_ptr<const AnimationClip>> animations;
    };

    explicit GltfLoader(double timeoutSeconds = defaultTimeoutSeconds);

    // The whole file; a file without a scene is no error here.
    Asset load(const QString &path) const;
    // The default scene (the file's own, else its first); a file without any
    // scene is a noScene error.
    std::shared_ptr<Scene> loadScene(const QString &path) const;
    // The animations, in file order; also from files with other content.
    std::vector<std::shared_ptr<const AnimationClip>> loadAnimations(const QString &path) const;

    double timeoutSeconds() const { return m_timeout; }

private:
    Asset loadWithin(const QString &path, bool withScene) const;

    double m_timeout;
};
