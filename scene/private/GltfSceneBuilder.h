#pragma once

#include "GltfImageDecoder.h"

#include "scene/GltfLoader.h"

#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace tinygltf {
class Model;
}
class GltfAccessorReader;
class Geometry;
class Material;
class SceneNode;
class Texture;

// Turns a parsed tinygltf model into our scene and clips. Throws
// GltfFormatError when the content contradicts itself; collects warnings
// for what it leaves out (unsupported primitives, undecodable images).
class GltfSceneBuilder
{
public:
    explicit GltfSceneBuilder(const tinygltf::Model &model);
    ~GltfSceneBuilder();

    // The default scene only when withScene is set (animation files need
    // none); the animations always.
    GltfLoader::Asset build(bool withScene);
    const QStringList &warnings() const { return m_warnings; }

private:
    void decodeImages();
    std::shared_ptr<const Texture> texture(int index);
    std::shared_ptr<Material> material(int index);
    std::shared_ptr<Geometry> geometry(int mesh, std::size_t skinJoints);
    std::shared_ptr<SceneNode> node(int index);
    void attachSkins();
    std::shared_ptr<Scene> scene();
    std::vector<std::shared_ptr<const AnimationClip>> animations();

    const tinygltf::Model &m_model;
    std::unique_ptr<GltfAccessorReader> m_reader;
    QStringList m_warnings;
    std::vector<GltfImageDecoder::Decoded> m_images;
    std::map<int, std::shared_ptr<const Texture>> m_textures;
    std::map<int, std::shared_ptr<Material>> m_materials;
    std::map<std::pair<int, std::size_t>, std::shared_ptr<Geometry>> m_geometries;
    std::vector<std::shared_ptr<SceneNode>> m_nodes;
    std::vector<int> m_parents; // per node, -1 for roots
};
