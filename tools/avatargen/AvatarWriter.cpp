/*
 * Converts a built avatar into a binary glTF through GltfWriter. Skeleton nodes come first, then
 * one skin over every bone, then the atlas as the only image with one clamped sampler and texture,
 * then one material per avatar material. Last comes one skinned mesh node per mesh, each a child
 * of the armature node. Each mesh's morph targets are stored as deltas from its rest shape, and
 * their names go in the mesh extras. Bone nodes are found by adding a skeleton index to
 * firstBoneNode, so addSkeleton must run before anything that refers to bones.
 */
#include "tools/avatargen/AvatarWriter.h"

#include "tools/assetkit/GltfWriter.h"
#include "tools/avatargen/FaceShapes.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace {
double toLinear(float c)
{
    return c <= 0.04045f ? double(c) / 12.92 : std::pow((double(c) + 0.055) / 1.055, 2.4);
}
} // namespace

std::vector<std::uint8_t> AvatarWriter::glb(const AvatarBuilder::Avatar &avatar)
{
    assetkit::GltfWriter writer;
    tinygltf::Model &model = writer.model();
    const assetkit::Skeleton &skeleton = avatar.skeleton;

    // Nodes: the armature, then the bones in skeleton order, then meshes.
    writer.addSkeleton(skeleton);
    const int firstBone = assetkit::GltfWriter::firstBoneNode;

    // One skin: joints in skeleton order; the rest pose has no rotations, so
    // each inverse bind matrix undoes the joint's position.
    tinygltf::Skin skin;
    skin.name = "Armature";
    // The skin's root is the Hips bone's node: skeleton order matches bone-node order, shifted by
    // firstBone.
    skin.skeleton = firstBone + skeleton.find("Hips");
    std::vector<glm::mat4> inverseBind;
    for (int i = 0; i < skeleton.size(); ++i) {
        skin.joints.push_back(firstBone + i);
        // For a bone whose head is at (0, 1, 0), this matrix moves points down by 1, so the joint
        // lands on the origin.
        inverseBind.push_back(glm::translate(glm::mat4(1.0f), -skeleton.bone(i).head));
    }
    skin.inverseBindMatrices = writer.addMatrices(inverseBind);
    model.skins.push_back(skin);

    // The texture atlas and the materials that sample it.
    const int image = writer.addPng(avatar.atlas.encodePng(), "Atlas");
    tinygltf::Sampler sampler;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    // Nothing repeats: the lips' line is the atlas's top row, and a repeating
    // lookup there (or in a smaller copy) would mix in the bottom row.
    sampler.wrapS = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    sampler.wrapT = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    model.samplers.push_back(sampler);
    tinygltf::Texture texture;
    texture.source = image;
    // Index 0 is the sampler pushed just above, and the baseColorTexture index 0 below is this
    // texture; this function adds no other sampler or texture.
    texture.sampler = 0;
    model.textures.push_back(texture);
    for (const Material &material : avatar.materials) {
        tinygltf::Material out;
        out.name = material.name;
        // Only RGB goes through the curve; alpha is already linear and is passed as it is.
        out.pbrMetallicRoughness.baseColorFactor = {toLinear(material.baseColor.r), toLinear(material.baseColor.g),
                                                    toLinear(material.baseColor.b), double(material.baseColor.a)};
        // Every material samples the same atlas, tinted by its factor.
        out.pbrMetallicRoughness.baseColorTexture.index = 0;
        out.pbrMetallicRoughness.roughnessFactor = material.roughness;
        out.pbrMetallicRoughness.metallicFactor = material.metallic;
        model.materials.push_back(out);
    }
    // Searches the materials by name and returns the first match; if no name matches it returns
    // -1, the value tinygltf uses for an unset index.
    const auto materialIndex = [&](const std::string &name) {
        for (std::size_t i = 0; i < avatar.materials.size(); ++i) {
            if (avatar.materials[i].name == name)
                return int(i);
        }
        return -1;
    };

    // The names are written in FaceShapes order, so each mesh's targetPositions must follow that
    // same order, as EyeBuilder's do.
    tinygltf::Value::Array targetNames;
    for (const std::string_view name : FaceShapes::names)
        targetNames.emplace_back(std::string(name));

    for (const MeshData &data : avatar.meshes) {
        tinygltf::Mesh mesh;
        mesh.name = data.name;
        // Every part of a mesh shares these vertex accessors; parts differ only in their indices
        // and material.
        const int position = writer.addPositions(data.positions);
        const int normal = writer.addVec3(data.normals);
        const int uv = writer.addVec2(data.uvs);
        const int joints = writer.addJoints(data.joints);
        const int weights = writer.addVec4(data.weights);
        // Shapes that leave a mesh still (most of them, on the eyes and
        // teeth) share one accessor of zeros.
        std::vector<std::map<std::string, int>> targets;
        std::map<std::string, int> still;
        for (std::size_t t = 0; t < data.targetPositions.size(); ++t) {
            // glTF morph targets hold displacements, so each target is stored as its difference
            // from the rest position and normal.
            std::vector<glm::vec3> positionDelta(data.positions.size()), normalDelta(data.positions.size());
            bool moves = false;
            for (std::size_t v = 0; v < data.positions.size(); ++v) {
                positionDelta[v] = data.targetPositions[t][v] - data.positions[v];
                normalDelta[v] = data.targetNormals[t][v] - data.normals[v];
                // The comparison is exact: any component that differs at all makes the target
                // count as moving.
                moves = moves || positionDelta[v] != glm::vec3(0.0f) || normalDelta[v] != glm::vec3(0.0f);
            }
            if (!moves) {
                // The zero accessors are written on the first still target and reused for later
                // ones; if every target moves, none are written.
                if (still.empty())
                    still = {{"POSITION", writer.addVec3(positionDelta, true)}, {"NORMAL", writer.addVec3(normalDelta)}};
                targets.push_back(still);
                continue;
            }
            targets.push_back({{"POSITION", writer.addVec3(positionDelta, true)}, {"NORMAL", writer.addVec3(normalDelta)}});
        }
        for (const MeshData::Part &part : data.parts) {
            // Parts with no indices produce no primitive.
            if (part.indices.empty())
                continue;
            tinygltf::Primitive primitive;
            primitive.attributes = {{"POSITION", position}, {"NORMAL", normal}, {"TEXCOORD_0", uv}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}};
            primitive.indices = writer.addIndices(part.indices);
            primitive.material = materialIndex(part.material);
            primitive.mode = TINYGLTF_MODE_TRIANGLES;
            // glTF requires every primitive of a mesh to carry the same targets in the same order,
            // so each primitive gets the full list.
            primitive.targets = targets;
            mesh.primitives.push_back(primitive);
        }
        if (!targets.empty()) {
            // One weight per target, all zero, so the mesh shows its rest shape by default.
            mesh.weights.assign(targets.size(), 0.0);
            tinygltf::Value::Object extras;
            extras["targetNames"] = tinygltf::Value(targetNames);
            mesh.extras = tinygltf::Value(extras);
        }
        model.meshes.push_back(mesh);
        tinygltf::Node node;
        node.name = data.name;
        node.mesh = int(model.meshes.size()) - 1;
        // Skin 0 is the only skin, pushed above.
        node.skin = 0;
        model.nodes.push_back(node);
        // The mesh node becomes a child of the armature node, beside the bones.
        model.nodes[assetkit::GltfWriter::armatureNode].children.push_back(int(model.nodes.size()) - 1);
    }

    return writer.toGlb();
}
