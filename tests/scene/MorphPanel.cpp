/*
 * Writes a test model of one mesh named Panel with two primitives side by side. Each half is a
 * quad with positions, normals, texture coordinates and indices, a morph target that lifts its far
 * edge, and a double-sided material on a checkerboard texture of its own. The mesh carries one
 * default weight for the shared target name, and one root node holds the mesh. Options choose
 * between a standing and a flat layout.
 */
#include "MorphPanel.h"

#include "GltfFixtureBuilder.h"

#include <QColor>
#include <QImage>
#include <QPainter>

namespace {
// A 64 × 64 image in 16-pixel squares, 4 by 4: (x + y) / 16 is odd for b, so the square at (0,0)
// is a and the one at (16,0) is b.
QImage checkerboard(QColor a, QColor b)
{
    QImage image(64, 64, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < 64; y += 16)
        for (int x = 0; x < 64; x += 16)
            painter.fillRect(x, y, 16, 16, (x + y) / 16 % 2 ? b : a);
    return image;
}
} // namespace

bool MorphPanel::write(const QString &path, const Options &options)
{
    GltfFixtureBuilder builder;
    tinygltf::Model &model = builder.model();
    tinygltf::Mesh mesh;
    mesh.name = "Panel";
    const float half = options.width / 2.0f;
    // Any height of 0 or less lays the panel flat instead of standing it up.
    const bool flat = options.height <= 0.0f;
    const float front = options.depth / 2.0f;
    const std::pair<QColor, QColor> colours[] = {{QColor(220, 40, 40), QColor(245, 215, 50)},
                                                 {QColor(40, 80, 220), QColor(50, 200, 110)}};
    for (int side = 0; side < 2; ++side) {
        // Side 0 spans x from -half to 0 and side 1 from 0 to half, so the halves meet at x = 0.
        const float left = side == 0 ? -half : 0.0f;
        const float right = side == 0 ? 0.0f : half;
        // Near left, near right, far right, far left.
        const std::vector<glm::vec3> corners = flat
            ? std::vector<glm::vec3>{{left, 0, front}, {right, 0, front}, {right, 0, -front}, {left, 0, -front}}
            : std::vector<glm::vec3>{{left, 0, 0}, {right, 0, 0}, {right, options.height, 0}, {left, options.height, 0}};
        const glm::vec3 up(0.0f, options.lift, 0.0f);
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.attributes["POSITION"] = builder.addVec3(corners, true);
        primitive.attributes["NORMAL"] = builder.addVec3(std::vector<glm::vec3>(4, flat ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1)));
        // Near corners get v = 1 and far corners v = 0, so the top of the image lies on the far
        // edge.
        primitive.attributes["TEXCOORD_0"] = builder.addVec2({{0, 1}, {1, 1}, {1, 0}, {0, 0}});
        // Two triangles, 0-1-2 and 0-2-3, cover the quad.
        primitive.indices = builder.addIndices({0, 1, 2, 0, 2, 3});
        // Zero deltas for the two near corners and the lift for the two far ones (indices 2 and
        // 3), so only the far edge rises.
        primitive.targets.push_back({{"POSITION", builder.addVec3({glm::vec3(0.0f), glm::vec3(0.0f), up, up}, true)}});

        tinygltf::Material material;
        material.pbrMetallicRoughness.baseColorTexture.index = builder.addTexture(
            checkerboard(colours[side].first, colours[side].second));
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        material.doubleSided = true;
        model.materials.push_back(material);
        // The index of the material just added, one per primitive.
        primitive.material = int(model.materials.size() - 1);
        mesh.primitives.push_back(primitive);
    }
    // A single default weight, for the one target both primitives share.
    mesh.weights = {double(options.weight)};
    tinygltf::Value::Object extras;
    extras["targetNames"] = tinygltf::Value(std::vector<tinygltf::Value>{tinygltf::Value(std::string("lift"))});
    mesh.extras = tinygltf::Value(extras);
    model.meshes.push_back(mesh);
    model.nodes[std::size_t(builder.addNode("Panel"))].mesh = 0;
    return builder.writeGlb(path);
}
