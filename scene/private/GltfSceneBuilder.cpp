/*
 * Converts a parsed tinygltf model into scene nodes, geometry, materials and animation clips,
 * checking indices and sizes as it goes and throwing GltfFormatError on contradictions. build
 * decodes the referenced images first. scene then makes one SceneNode per glTF node, links
 * children, attaches skins once every node exists, and roots the default scene; animations are
 * read on their own. Textures, materials and geometries are cached by index, so shared glTF
 * objects become shared instances. Whatever is skipped rather than rejected is recorded in
 * m_warnings.
 */
#include "GltfSceneBuilder.h"

#include "GltfAccessorReader.h"
#include "GltfFormatError.h"
#include "ShaderSources.h"

#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Morpher.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/Skin.h"

#include <tiny_gltf.h>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

namespace {
// Bounds-checked access used for indices taken from the file, turning a bad index into a
// GltfFormatError that names what it indexed.
template<typename T>
const T &at(const std::vector<T> &items, int index, const char *what)
{
    if (index < 0 || std::size_t(index) >= items.size())
        throw GltfFormatError(std::string(what) + " index out of range");
    return items[std::size_t(index)];
}

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

// Regroups a flat float array into glm vectors of V::length() components. Trailing floats that do
// not fill a whole vector are dropped, so 7 floats read as vec3 give 2 vectors.
template<typename V>
std::vector<V> asVectors(const std::vector<float> &flat)
{
    constexpr auto n = std::size_t(V::length());
    std::vector<V> out(flat.size() / n);
    for (std::size_t i = 0; i < out.size(); ++i) {
        for (std::size_t c = 0; c < n; ++c)
            out[i][int(c)] = flat[i * n + c];
    }
    return out;
}

// Any value other than clamp or mirrored maps to repeat.
Texture::Wrap wrapOf(int mode)
{
    switch (mode) {
    case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE:
        return Texture::Wrap::clampToEdge;
    case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT:
        return Texture::Wrap::mirroredRepeat;
    default:
        return Texture::Wrap::repeat;
    }
}

// Triangle list indices of a primitive in any triangle mode.
std::vector<std::uint32_t> triangleList(std::vector<std::uint32_t> indices, int mode)
{
    // A plain list is trimmed to whole triangles, so 7 indices keep the first 6.
    if (mode == TINYGLTF_MODE_TRIANGLES) {
        indices.resize(indices.size() - indices.size() % 3);
        return indices;
    }
    std::vector<std::uint32_t> list;
    for (std::size_t i = 2; i < indices.size(); ++i) {
        // Strip triangles swap their first two vertices on odd steps to keep one winding: indices
        // 0,1,2,3,4 give (0,1,2), (2,1,3), (2,3,4).
        if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            if (i % 2 == 0)
                list.insert(list.end(), {indices[i - 2], indices[i - 1], indices[i]});
            else
                list.insert(list.end(), {indices[i - 1], indices[i - 2], indices[i]});
        } else {
            // A fan shares the first index, so 0,1,2,3 give (0,1,2) and (0,2,3). Fewer than three
            // indices give an empty list in either mode.
            list.insert(list.end(), {indices[0], indices[i - 1], indices[i]});
        }
    }
    return list;
}

} // namespace

GltfSceneBuilder::GltfSceneBuilder(const tinygltf::Model &model)
    : m_model(model)
    , m_reader(std::make_unique<GltfAccessorReader>(model))
{
}

// Defined here so the unique_ptr to GltfAccessorReader is destroyed where that type is complete.
GltfSceneBuilder::~GltfSceneBuilder() = default;

// Images are decoded only when a scene is built, since animations use no textures. When the file
// has no scenes, asset.scene is not set.
GltfLoader::Asset GltfSceneBuilder::build(bool withScene)
{
    GltfLoader::Asset asset;
    if (withScene && !m_model.scenes.empty()) {
        decodeImages();
        asset.scene = scene();
    }
    asset.animations = animations();
    return asset;
}

// ---- textures and materials -------------------------------------------------

void GltfSceneBuilder::decodeImages()
{
    // Only images reached through a texture are decoded. Sources that are negative or past the
    // image list are ignored here, and texture() later treats them as missing.
    std::vector<bool> wanted(m_model.images.size(), false);
    for (const tinygltf::Texture &t : m_model.textures) {
        if (t.source >= 0 && std::size_t(t.source) < wanted.size())
            wanted[std::size_t(t.source)] = true;
    }
    m_images = GltfImageDecoder::decode(m_model, wanted, m_warnings);
}

std::shared_ptr<const Texture> GltfSceneBuilder::texture(int index)
{
    if (index < 0)
        return nullptr;
    // The cache also holds null results, so a texture whose image failed is resolved once and
    // shared as null by every material that uses it.
    if (const auto found = m_textures.find(index); found != m_textures.end())
        return found->second;
    const tinygltf::Texture &source = at(m_model.textures, index, "texture");
    std::shared_ptr<Texture> texture;
    if (source.source >= 0 && std::size_t(source.source) < m_images.size()) {
        const GltfImageDecoder::Decoded &image = m_images[std::size_t(source.source)];
        // An image that did not decode has no rgba, which leaves the texture null, so materials
        // drop it instead of failing.
        if (image.rgba) {
            texture = std::make_shared<Texture>(image.width, image.height, image.rgba);
            texture->name = qs(m_model.images[std::size_t(source.source)].name);
            // Without a sampler, the Texture keeps its own wrap and filter defaults.
            if (source.sampler >= 0) {
                const tinygltf::Sampler &sampler = at(m_model.samplers, source.sampler, "sampler");
                texture->wrapS = wrapOf(sampler.wrapS);
                texture->wrapT = wrapOf(sampler.wrapT);
                texture->magnification = sampler.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST
                    ? Texture::Filter::nearest
                    : Texture::Filter::linear;
                texture->minification = sampler.minFilter == TINYGLTF_TEXTURE_FILTER_NEAREST
                        || sampler.minFilter == TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST
                        || sampler.minFilter == TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR
                    ? Texture::Filter::nearest
                    : Texture::Filter::linear;
                // Every minification value other than plain NEAREST or LINEAR asks for mipmaps;
                // for example, NEAREST_MIPMAP_LINEAR gives nearest minification with mipmaps.
                texture->mipmapped = sampler.minFilter != TINYGLTF_TEXTURE_FILTER_NEAREST
                    && sampler.minFilter != TINYGLTF_TEXTURE_FILTER_LINEAR;
            }
        }
    }
    m_textures[index] = texture;
    return texture;
}

std::shared_ptr<Material> GltfSceneBuilder::material(int index)
{
    // A primitive without a material gets a fresh default Material on each call, and it is not
    // cached.
    if (index < 0)
        return std::make_shared<Material>();
    if (const auto found = m_materials.find(index); found != m_materials.end())
        return found->second;
    const tinygltf::Material &source = at(m_model.materials, index, "material");
    auto material = std::make_shared<Material>();
    material->name = qs(source.name);
    const tinygltf::PbrMetallicRoughness &pbr = source.pbrMetallicRoughness;
    // A factor array of the wrong length is ignored, and the Material default stays.
    if (pbr.baseColorFactor.size() == 4) {
        material->baseColorFactor = glm::vec4(float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]),
                                              float(pbr.baseColorFactor[2]), float(pbr.baseColorFactor[3]));
    }
    material->baseColorTexture = texture(pbr.baseColorTexture.index);
    // glTF always has factors (default 1); only a texture or a factor other
    // than the default counts as content the quality pass must keep.
    if (auto mr = texture(pbr.metallicRoughnessTexture.index)) {
        // One metallic-roughness texture feeds both scalars, each with its own factor.
        material->metalness = Material::Scalar::fromTexture(mr, float(pbr.metallicFactor));
        material->roughness = Material::Scalar::fromTexture(mr, float(pbr.roughnessFactor));
    } else {
        if (pbr.metallicFactor != 1.0)
            material->metalness = Material::Scalar::number(float(pbr.metallicFactor));
        if (pbr.roughnessFactor != 1.0)
            material->roughness = Material::Scalar::number(float(pbr.roughnessFactor));
    }
    material->normalTexture = texture(source.normalTexture.index);
    material->normalScale = float(source.normalTexture.scale);
    material->occlusionTexture = texture(source.occlusionTexture.index);
    material->occlusionStrength = float(source.occlusionTexture.strength);
    material->emissiveTexture = texture(source.emissiveTexture.index);
    if (source.emissiveFactor.size() == 3) {
        material->emissiveFactor = glm::vec3(float(source.emissiveFactor[0]), float(source.emissiveFactor[1]),
                                             float(source.emissiveFactor[2]));
    }
    // Any other alphaMode string leaves the Material's default mode.
    if (source.alphaMode == "MASK")
        material->alphaMode = Material::AlphaMode::mask;
    else if (source.alphaMode == "BLEND")
        material->alphaMode = Material::AlphaMode::blend;
    material->alphaCutoff = float(source.alphaCutoff);
    material->doubleSided = source.doubleSided;
    m_materials[index] = material;
    return material;
}

// ---- meshes -----------------------------------------------------------------

std::shared_ptr<Geometry> GltfSceneBuilder::geometry(int meshIndex, std::size_t skinJoints)
{
    // The joint count is part of the key because joint indices are clamped against it, so the same
    // mesh under skins of different sizes gets separate geometry. A count of 0 means no skinning
    // data is read.
    const auto key = std::make_pair(meshIndex, skinJoints);
    if (const auto found = m_geometries.find(key); found != m_geometries.end())
        return found->second;
    const tinygltf::Mesh &mesh = at(m_model.meshes, meshIndex, "mesh");
    std::vector<std::shared_ptr<const GeometryElement>> elements;
    std::vector<std::shared_ptr<Material>> materials;
    for (const tinygltf::Primitive &primitive : mesh.primitives) {
        // A negative mode is treated as triangles.
        const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
        if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP
            && mode != TINYGLTF_MODE_TRIANGLE_FAN) {
            // Points and lines are skipped with a warning while the mesh keeps its other
            // primitives; a mesh with no drawable primitive still yields an empty Geometry.
            m_warnings << QStringLiteral("mesh \"%1\": a point or line primitive is not drawn").arg(qs(mesh.name));
            continue;
        }
        const auto attribute = [&](const char *name) {
            const auto found = primitive.attributes.find(name);
            return found == primitive.attributes.end() ? -1 : found->second;
        };
        const int positionAccessor = attribute("POSITION");
        if (positionAccessor < 0)
            throw GltfFormatError("a primitive of mesh \"" + mesh.name + "\" has no positions");
        auto element = std::make_shared<GeometryElement>();
        element->positions = asVectors<glm::vec3>(m_reader->floats(positionAccessor));
        const std::size_t vertices = element->positions.size();
        // Each per-vertex attribute must have exactly one entry per position and the expected
        // width, so the per-vertex loops below can index every array by the same vertex number.
        const auto perVertex = [&](int accessor, int components, const char *what) {
            if (m_reader->count(accessor) != vertices || m_reader->components(accessor) != components)
                throw GltfFormatError(std::string(what) + " does not match the positions of mesh \"" + mesh.name
                                      + "\"");
        };
        if (const int a = attribute("NORMAL"); a >= 0) {
            perVertex(a, 3, "NORMAL");
            element->normals = asVectors<glm::vec3>(m_reader->floats(a));
        }
        if (const int a = attribute("TEXCOORD_0"); a >= 0) {
            perVertex(a, 2, "TEXCOORD_0");
            // Texture coordinates are read normalized, so integer-stored UVs become floats in 0..1
            // or -1..1.
            element->texCoords = asVectors<glm::vec2>(m_reader->floats(a, true));
        }
        if (const int a = attribute("TANGENT"); a >= 0) {
            perVertex(a, 4, "TANGENT");
            element->tangents = asVectors<glm::vec4>(m_reader->floats(a));
        }
        const int jointsAccessor = attribute("JOINTS_0");
        const int weightsAccessor = attribute("WEIGHTS_0");
        // Joints and weights are read only when both are present and the node has a skin.
        if (skinJoints > 0 && jointsAccessor >= 0 && weightsAccessor >= 0) {
            perVertex(jointsAccessor, 4, "JOINTS_0");
            perVertex(weightsAccessor, 4, "WEIGHTS_0");
            const std::vector<std::uint32_t> joints = m_reader->uints(jointsAccessor);
            element->jointWeights = asVectors<glm::vec4>(m_reader->floats(weightsAccessor, true));
            element->joints.resize(vertices);
            for (std::size_t v = 0; v < vertices; ++v) {
                for (int k = 0; k < 4; ++k) {
                    std::uint32_t joint = joints[v * 4 + std::size_t(k)];
                    if (joint >= skinJoints) { // a joint the skin does not have does not pull
                        joint = 0;
                        element->jointWeights[v][k] = 0.0f;
                    }
                    element->joints[v][k] = std::uint16_t(joint);
                }
            }
        }
        std::vector<std::uint32_t> indices;
        // Without an index accessor, the vertices are drawn in order as 0..vertices-1.
        if (primitive.indices >= 0) {
            indices = m_reader->uints(primitive.indices);
        } else {
            indices.resize(vertices);
            for (std::size_t i = 0; i < vertices; ++i)
                indices[i] = std::uint32_t(i);
        }
        // Indices are checked before triangulation so that no triangle can refer past the vertex
        // arrays.
        if (std::any_of(indices.begin(), indices.end(), [&](std::uint32_t i) { return i >= vertices; }))
            throw GltfFormatError("an index of mesh \"" + mesh.name + "\" is past its vertices");
        element->indices = triangleList(std::move(indices), mode);
        // Normals are generated only when the file has none, and only after the triangle indices
        // are in place.
        if (element->normals.empty())
            element->computeSmoothNormals();

        for (const auto &target : primitive.targets) {
            GeometryElement::MorphTarget morph;
            // Position deltas default to zeros so that a target carrying only NORMAL still works.
            std::vector<glm::vec3> positionDeltas(vertices, glm::vec3(0.0f));
            std::vector<glm::vec3> normalDeltas;
            if (const auto p = target.find("POSITION"); p != target.end()) {
                perVertex(p->second, 3, "morph target POSITION");
                positionDeltas = asVectors<glm::vec3>(m_reader->floats(p->second));
            }
            if (const auto n = target.find("NORMAL"); n != target.end()) {
                perVertex(n->second, 3, "morph target NORMAL");
                normalDeltas = asVectors<glm::vec3>(m_reader->floats(n->second));
            }
            // Targets are stored sparsely: only vertices whose position or normal delta is
            // non-zero are kept. A target that moves vertices 3 and 7 stores indices {3,7} and
            // their two deltas, and normalDeltas stays parallel to indices when present.
            for (std::size_t v = 0; v < vertices; ++v) {
                const bool moves = positionDeltas[v] != glm::vec3(0.0f)
                    || (!normalDeltas.empty() && normalDeltas[v] != glm::vec3(0.0f));
                if (!moves)
                    continue;
                morph.indices.push_back(std::uint32_t(v));
                morph.positionDeltas.push_back(positionDeltas[v]);
                if (!normalDeltas.empty())
                    morph.normalDeltas.push_back(normalDeltas[v]);
            }
            // Every target is appended, even one that moves nothing, so a target's position in
            // morphTargets matches its glTF target index.
            element->morphTargets.push_back(std::move(morph));
        }
        element->computeBounds();
        elements.push_back(std::move(element));
        // materials stays parallel to elements, with one entry per drawn primitive.
        materials.push_back(material(primitive.material));
    }
    auto geometry = std::make_shared<Geometry>(std::move(elements), std::move(materials));
    geometry->name = qs(mesh.name);
    m_geometries[key] = geometry;
    return geometry;
}

// ---- nodes ------------------------------------------------------------------

std::shared_ptr<SceneNode> GltfSceneBuilder::node(int index)
{
    const tinygltf::Node &source = at(m_model.nodes, index, "node");
    auto node = SceneNode::make(qs(source.name));
    // A 16-value matrix takes precedence over translation, rotation and scale. glTF stores it
    // column-major, the same layout that glm::value_ptr exposes.
    if (source.matrix.size() == 16) {
        glm::dmat4 m;
        std::copy(source.matrix.begin(), source.matrix.end(), glm::value_ptr(m));
        node->setTransform(glm::mat4(m));
    } else {
        if (source.translation.size() == 3)
            node->setPosition(glm::vec3(float(source.translation[0]), float(source.translation[1]),
                                        float(source.translation[2])));
        if (source.rotation.size() == 4) {
            // glTF lists rotation as x, y, z, w, while this glm constructor takes w first. A zero
            // quaternion becomes identity instead of being normalized.
            const glm::quat q(float(source.rotation[3]), float(source.rotation[0]), float(source.rotation[1]),
                              float(source.rotation[2]));
            node->setOrientation(glm::length(q) > 0.0f ? glm::normalize(q) : glm::quat(1, 0, 0, 0));
        }
        if (source.scale.size() == 3)
            node->setScale(glm::vec3(float(source.scale[0]), float(source.scale[1]), float(source.scale[2])));
    }

    if (source.mesh >= 0) {
        const tinygltf::Mesh &mesh = at(m_model.meshes, source.mesh, "mesh");
        // The skin's joint count decides how joint indices are clamped in geometry().
        std::size_t skinJoints = 0;
        if (source.skin >= 0)
            skinJoints = at(m_model.skins, source.skin, "skin").joints.size();
        node->setGeometry(geometry(source.mesh, skinJoints));
        // Primitives may carry different numbers of targets, so the morpher is sized for the
        // largest.
        std::size_t targets = 0;
        for (const tinygltf::Primitive &primitive : mesh.primitives)
            targets = std::max(targets, primitive.targets.size());
        if (targets > 0) {
            QStringList names;
            // Names come from the mesh extras' targetNames array; missing or non-string entries
            // become empty names.
            const tinygltf::Value &list = mesh.extras.Get("targetNames");
            for (std::size_t t = 0; t < targets; ++t) {
                const bool named = list.IsArray() && t < list.ArrayLen() && list.Get(int(t)).IsString();
                names << (named ? qs(list.Get(int(t)).Get<std::string>()) : QString());
            }
            // Node weights override mesh weights. Missing entries stay 0 and extra ones are
            // ignored, so 3 targets with weights {0.5} give {0.5, 0, 0}.
            const std::vector<double> &initial = source.weights.empty() ? mesh.weights : source.weights;
            std::vector<float> weights(targets, 0.0f);
            for (std::size_t t = 0; t < targets && t < initial.size(); ++t)
                weights[t] = float(initial[t]);
            node->setMorpher(std::make_shared<Morpher>(names, weights));
        }
    }
    if (source.camera >= 0) {
        const tinygltf::Camera &sourceCamera = at(m_model.cameras, source.camera, "camera");
        auto camera = std::make_shared<Camera>();
        camera->name = qs(sourceCamera.name);
        if (sourceCamera.type == "orthographic") {
            camera->usesOrthographicProjection = true;
            camera->orthographicScale = sourceCamera.orthographic.ymag;
            camera->zNear = sourceCamera.orthographic.znear;
            camera->zFar = sourceCamera.orthographic.zfar;
        } else {
            // glTF gives yfov in radians, and the camera takes degrees.
            camera->fieldOfView = sourceCamera.perspective.yfov * 180.0 / M_PI;
            camera->zNear = sourceCamera.perspective.znear;
            // A perspective camera without a positive zfar gets a far plane of 1000.
            camera->zFar = sourceCamera.perspective.zfar > 0.0 ? sourceCamera.perspective.zfar : 1000.0;
        }
        node->setCamera(camera);
    }
    if (const auto ext = source.extensions.find("KHR_lights_punctual"); ext != source.extensions.end()) {
        const tinygltf::Value &lightIndex = ext->second.Get("light");
        if (lightIndex.IsNumber()) {
            const tinygltf::Light &sourceLight = at(m_model.lights, lightIndex.GetNumberAsInt(), "light");
            auto light = std::make_shared<Light>();
            light->name = qs(sourceLight.name);
            // Any type other than directional or spot becomes omni.
            light->type = sourceLight.type == "directional" ? Light::Type::directional
                : sourceLight.type == "spot"                ? Light::Type::spot
                                                            : Light::Type::omni;
            if (sourceLight.color.size() == 3)
                light->color = glm::vec3(float(sourceLight.color[0]), float(sourceLight.color[1]),
                                         float(sourceLight.color[2]));
            light->intensity = float(sourceLight.intensity * 1000.0);
            node->setLight(light);
        }
    }
    return node;
}

// Runs after every node exists and children are linked, because joints may refer to any node.
// Joints are held as weak_ptr, so a skin does not keep its joint nodes alive.
void GltfSceneBuilder::attachSkins()
{
    for (std::size_t i = 0; i < m_model.nodes.size(); ++i) {
        const tinygltf::Node &source = m_model.nodes[i];
        if (source.skin < 0 || source.mesh < 0)
            continue;
        const tinygltf::Skin &skin = at(m_model.skins, source.skin, "skin");
        // An oversized skin is still attached in full, with only a warning.
        if (skin.joints.size() > std::size_t(ShaderSources::maxJoints)) {
            m_warnings << QStringLiteral("skin \"%1\" has %2 joints; only the first %3 move vertices")
                              .arg(qs(skin.name))
                              .arg(skin.joints.size())
                              .arg(ShaderSources::maxJoints);
        }
        std::vector<std::weak_ptr<SceneNode>> joints;
        for (int joint : skin.joints)
            joints.push_back(at(m_nodes, joint, "joint"));
        std::vector<glm::mat4> inverseBind;
        if (skin.inverseBindMatrices >= 0) {
            // The accessor must hold 16 floats per matrix and at least one matrix per joint; extra
            // matrices are ignored. Without an accessor, inverseBind stays empty.
            if (m_reader->components(skin.inverseBindMatrices) != 16
                || m_reader->count(skin.inverseBindMatrices) < joints.size())
                throw GltfFormatError("inverse bind matrices do not match the joints of skin \"" + skin.name + "\"");
            const std::vector<float> values = m_reader->floats(skin.inverseBindMatrices);
            for (std::size_t j = 0; j < joints.size(); ++j)
                inverseBind.push_back(glm::make_mat4(values.data() + j * 16));
        }
        m_nodes[i]->setSkin(std::make_shared<Skin>(std::move(joints), std::move(inverseBind)));
    }
}

std::shared_ptr<Scene> GltfSceneBuilder::scene()
{
    // One SceneNode is made for every glTF node, not only for those the scene reaches, so indices
    // into m_nodes match glTF node indices.
    m_nodes.clear();
    for (std::size_t i = 0; i < m_model.nodes.size(); ++i)
        m_nodes.push_back(node(int(i)));
    // Children, refusing a node with two parents or a loop.
    m_parents.assign(m_model.nodes.size(), -1);
    for (std::size_t i = 0; i < m_model.nodes.size(); ++i) {
        for (int child : m_model.nodes[i].children) {
            at(m_nodes, child, "child node");
            // A child already claimed by another node, or a node listing itself, is rejected, so
            // each node ends up with at most one parent.
            if (m_parents[std::size_t(child)] != -1 || std::size_t(child) == i)
                throw GltfFormatError("node " + std::to_string(child) + " has more than one parent");
            m_parents[std::size_t(child)] = int(i);
        }
    }
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        std::size_t steps = 0;
        // Walking up from each node, a chain longer than the node count must revisit a node and so
        // means a loop; with 3 nodes, a fourth step proves a cycle.
        for (int p = m_parents[i]; p != -1; p = m_parents[std::size_t(p)]) {
            if (++steps > m_nodes.size())
                throw GltfFormatError("the node hierarchy loops");
        }
    }
    // Links are made only after both checks pass, so addChild never sees a loop.
    for (std::size_t i = 0; i < m_model.nodes.size(); ++i) {
        for (int child : m_model.nodes[i].children)
            m_nodes[i]->addChild(m_nodes[std::size_t(child)]);
    }
    attachSkins();

    // Without a defaultScene the first scene is used, and at() throws if that index is out of
    // range.
    const int sceneIndex = m_model.defaultScene >= 0 ? m_model.defaultScene : 0;
    const tinygltf::Scene &source = at(m_model.scenes, sceneIndex, "scene");
    auto scene = Scene::make();
    for (int root : source.nodes) {
        const auto &node = at(m_nodes, root, "scene node");
        // A scene root must have no glTF parent. A root listed twice is caught here because the
        // first listing has already been added under the scene root.
        if (m_parents[std::size_t(root)] != -1 || node->parent())
            throw GltfFormatError("a scene root is also a child or listed twice");
        scene->rootNode()->addChild(node);
    }
    return scene;
}

// ---- animations -------------------------------------------------------------

std::vector<std::shared_ptr<const AnimationClip>> GltfSceneBuilder::animations()
{
    std::vector<std::shared_ptr<const AnimationClip>> clips;
    for (const tinygltf::Animation &source : m_model.animations) {
        auto clip = std::make_shared<AnimationClip>();
        clip->name = qs(source.name);
        for (const tinygltf::AnimationSampler &sampler : source.samplers) {
            AnimationClip::Sampler out;
            // Key times must be non-decreasing; equal times pass.
            out.times = m_reader->floats(sampler.input);
            if (std::is_sorted(out.times.begin(), out.times.end()) == false)
                throw GltfFormatError("animation \"" + source.name + "\" has key times out of order");
            // Outputs are read normalized, so integer-stored values such as weights become floats
            // in 0..1 or -1..1.
            out.values = m_reader->floats(sampler.output, true);
            out.interpolation = sampler.interpolation == "STEP"      ? AnimationClip::Interpolation::step
                : sampler.interpolation == "CUBICSPLINE" ? AnimationClip::Interpolation::cubicSpline
                                                         : AnimationClip::Interpolation::linear;
            const std::size_t keys = out.times.size();
            // Cubic spline keys hold an in-tangent, a value and an out-tangent, hence three values
            // per key.
            const std::size_t perKey = out.interpolation == AnimationClip::Interpolation::cubicSpline ? 3 : 1;
            const int components = m_reader->components(sampler.output);
            out.components = components;
            // Weight channels hold one value per morph target and key.
            if (components == 1 && keys > 0)
                out.components = int(out.values.size() / (keys * perKey));
            // For example, 10 linear keys with 30 scalar weight outputs give 3 components, and 10
            // x 1 x 3 = 30 passes the check. An empty input skips the check.
            if (keys > 0 && out.values.size() != keys * perKey * std::size_t(std::max(out.components, 1)))
                throw GltfFormatError("animation \"" + source.name + "\" has outputs that do not match its keys");
            clip->samplers.push_back(std::move(out));
        }
        for (const tinygltf::AnimationChannel &channel : source.channels) {
            AnimationClip::Channel out;
            out.sampler = channel.sampler;
            // The sampler index is checked even for channels that are skipped below.
            const auto &sampler = at(clip->samplers, channel.sampler, "animation sampler");
            // Channels without a target node are dropped.
            if (channel.target_node < 0)
                continue;
            // Channels address their node by name, not by index.
            out.targetName = qs(at(m_model.nodes, channel.target_node, "animated node").name);
            // Paths other than these four are dropped without a warning.
            if (channel.target_path == "translation")
                out.path = AnimationClip::Path::translation;
            else if (channel.target_path == "rotation")
                out.path = AnimationClip::Path::rotation;
            else if (channel.target_path == "scale")
                out.path = AnimationClip::Path::scale;
            else if (channel.target_path == "weights")
                out.path = AnimationClip::Path::weights;
            else
                continue;
            const int expected = out.path == AnimationClip::Path::rotation ? 4 : 3;
            // Weight channels have no fixed width, so only translation and scale (3) and rotation
            // (4) are checked.
            if (out.path != AnimationClip::Path::weights && sampler.components != expected)
                throw GltfFormatError("animation \"" + source.name + "\" drives " + channel.target_path
                                      + " with the wrong number of values");
            clip->channels.push_back(out);
        }
        clip->computeDuration();
        clips.push_back(std::move(clip));
    }
    return clips;
}
