/*
 * Builds the mouth interior as one mesh with three parts. Two mirrored dental-arch bands are split
 * into teeth and gum triangles, and a flattened ellipsoid serves as the tongue. Each vertex pushed
 * also gets entries in three parallel arrays: the piece it belongs to, its front-to-back position
 * on the tongue, and the vertex it shares a position with. The blend-shape pass uses the first
 * two, and both normal computations use the third. After the rest normals, every FaceShapes name
 * gets a moved copy of all positions and its own normals.
 */
#include "tools/avatargen/TeethBuilder.h"

#include "tools/avatargen/AtlasLayout.h"
#include "tools/avatargen/FaceShapes.h"
#include "tools/avatargen/MeshNormals.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <string_view>

namespace {
constexpr float pi = 3.14159265358979f;

enum class Piece { UpperRow, LowerRow, Tongue };
} // namespace

TeethBuilder::TeethBuilder(const FaceRig &rig) : m_rig(rig)
{
}

MeshData TeethBuilder::build() const
{
    MeshData mesh;
    mesh.name = "Wolf3D_Teeth";
    mesh.parts.reserve(4);
    std::vector<Piece> pieces;
    // Stays 0 for teeth vertices, since only tongueOut on the tongue reads it.
    std::vector<float> along; // tongue: position from back (0) to tip (1)
    // Each vertex's own index, except where the tongue ellipsoid repeats a point; there it names
    // the first copy.
    std::vector<std::uint32_t> welds;
    const glm::vec3 side = m_rig.mouthSide();
    const glm::vec3 up = m_rig.mouthUp();
    const glm::vec3 axis = m_rig.mouthAxis();
    const glm::vec3 centre = m_rig.mouthCentre();
    const float halfWidth = m_rig.mouthHalfWidth();

    // A row of teeth: a band following the dental arch, its cross-section a
    // loop (front face, biting edge, back face) with the gum along the top.
    const auto row = [&](bool upper) {
        const float sign = upper ? 1.0f : -1.0f;
        // The lower row sits a little further back and narrower than the upper.
        const float front = upper ? 0.0068f : 0.0082f;
        const float widthScale = upper ? 0.98f : 0.90f;
        constexpr int across = 41;
        // Cross-section: (height, depth behind the front, part) for each step.
        struct Step
        {
            float height, depth;
            bool gum;
        };
        const std::vector<Step> section{{0.0145f, 0.0005f, true},  {0.0115f, 0.0000f, true},  {0.0095f, -0.0004f, false},
                                        {0.0050f, -0.0002f, false}, {0.0018f, 0.0000f, false}, {0.0008f, 0.0012f, false},
                                        {0.0012f, 0.0030f, false}, {0.0060f, 0.0040f, false}, {0.0100f, 0.0042f, true},
                                        {0.0150f, 0.0045f, true}};
        std::vector<std::vector<std::uint32_t>> grid(across);
        for (int a = 0; a < across; ++a) {
            // k runs from −1 to 1 across the 41 columns, with k = 0 at the middle of the mouth.
            const float k = -1.0f + 2.0f * float(a) / float(across - 1);
            const float x = halfWidth * widthScale * k;
            // A parabola that sets each column further back from the front as it nears the
            // corners. At k = ±1 it is 0.017 deeper than at the centre.
            const float arch = front + 0.017f * k * k;
            // Teeth curve round the arch: the band turns to follow it.
            const glm::vec3 tangent = glm::normalize(side * (halfWidth * widthScale) + axis * (-2.0f * 0.017f * k));
            const glm::vec3 backward = glm::normalize(glm::cross(up, tangent)) * -1.0f;
            // Shallow grooves between teeth on the front face.
            const float groove = 0.00035f * std::pow(std::abs(std::cos(k * pi * 3.5f)), 8.0f);
            for (std::size_t i = 0; i < section.size(); ++i) {
                const Step &step = section[i];
                // Only tooth steps near the front face, with depth below 0.001, get the groove.
                const float depth = step.depth + (step.depth < 0.001f && !step.gum ? groove : 0.0f);
                // The sign mirrors the same cross-section downward for the lower row.
                const glm::vec3 p = centre + side * x - axis * arch + backward * depth + up * (sign * step.height);
                mesh.positions.push_back(p);
                mesh.uvs.push_back(AtlasLayout::white);
                pieces.push_back(upper ? Piece::UpperRow : Piece::LowerRow);
                along.push_back(0.0f);
                welds.push_back(std::uint32_t(mesh.positions.size() - 1));
                grid[std::size_t(a)].push_back(std::uint32_t(mesh.positions.size() - 1));
            }
        }
        for (int a = 0; a + 1 < across; ++a) {
            for (std::size_t i = 0; i + 1 < section.size(); ++i) {
                // A strip is gum only when both its steps are gum, so the strips at the gum line
                // belong to the teeth.
                const bool gum = section[i].gum && section[i + 1].gum;
                MeshData::Part &part = mesh.part(gum ? "Gums" : "Teeth");
                const std::uint32_t v00 = grid[std::size_t(a)][i], v10 = grid[std::size_t(a + 1)][i];
                const std::uint32_t v01 = grid[std::size_t(a)][i + 1], v11 = grid[std::size_t(a + 1)][i + 1];
                // Mirroring the lower row reverses its orientation, so its triangles use the
                // opposite winding.
                if (upper)
                    part.indices.insert(part.indices.end(), {v00, v11, v10, v00, v01, v11});
                else
                    part.indices.insert(part.indices.end(), {v00, v10, v11, v00, v11, v01});
            }
        }
    };
    // Asked for up front in this fixed order. Otherwise the rows' first strip, steps 0–1 which are
    // both gum, would ask for Gums before Teeth.
    mesh.part("Teeth");
    mesh.part("Gums");
    mesh.part("Tongue");
    row(true);
    row(false);

    // The tongue: a flattened ellipsoid resting on the lower teeth's floor.
    const glm::vec3 tongueCentre = centre - axis * 0.021f - up * 0.0062f;
    const glm::vec3 radii(0.0165f, 0.0056f, 0.0205f);
    constexpr int rings = 14, columns = 24;
    // The tongue grid is (14 + 1) × (24 + 1) = 375 vertices, starting at this index.
    const auto first = std::uint32_t(mesh.positions.size());
    for (int i = 0; i <= rings; ++i) {
        const float theta = pi * float(i) / float(rings);
        for (int j = 0; j <= columns; ++j) {
            const float phi = 2.0f * pi * float(j) / float(columns);
            // Axis of the ellipsoid along the mouth axis (i = 0 is the tip).
            const glm::vec3 local(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            // Flatter underneath.
            const float lift = local.y < 0.0f ? 0.6f : 1.0f;
            const glm::vec3 p = tongueCentre + side * (local.x * radii.x) + up * (local.y * radii.y * lift) + axis * (local.z * radii.z);
            mesh.positions.push_back(p);
            mesh.uvs.push_back(AtlasLayout::white);
            pieces.push_back(Piece::Tongue);
            // local.z = 1 at ring 0 gives along = 1 at the tip, and the last ring gives 0 at the
            // back.
            along.push_back(0.5f + 0.5f * local.z);
            const auto index = std::uint32_t(mesh.positions.size() - 1);
            // Column 24 repeats column 0 at phi = 2π. Each pole ring collapses to one point, so
            // all of its vertices weld to that ring's first vertex.
            std::uint32_t weld = j == columns ? index - std::uint32_t(columns) : index;
            if (i == 0)
                weld = first;
            if (i == rings)
                weld = first + std::uint32_t(rings * (columns + 1));
            welds.push_back(weld);
        }
    }
    MeshData::Part &tongue = mesh.part("Tongue");
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < columns; ++j) {
            const std::uint32_t a = first + std::uint32_t(i * (columns + 1) + j);
            const std::uint32_t b = a + 1, c = a + std::uint32_t(columns + 1), d = c + 1;
            tongue.indices.insert(tongue.indices.end(), {a, d, b, a, c, d});
        }
    }
    mesh.normals = meshNormals(mesh.positions, mesh.parts, welds);

    for (const std::string_view name : FaceShapes::names) {
        std::vector<glm::vec3> moved = mesh.positions;
        for (std::size_t v = 0; v < moved.size(); ++v) {
            glm::vec3 &p = moved[v];
            // Rounded lips draw in narrower than the teeth behind them; keep
            // the teeth inside the opening.
            if (name == "mouthPucker" || name == "mouthFunnel") {
                const float x = glm::dot(p - centre, side);
                // These two shapes move every piece, upper row included. They pull each vertex 45
                // % or 25 % of the way toward the centre plane and 0.002 back along the axis.
                p -= side * (x * (name == "mouthPucker" ? 0.45f : 0.25f)) + axis * 0.002f;
                continue;
            }
            // For every other shape the upper row stays at rest.
            if (pieces[v] == Piece::UpperRow)
                continue;
            if (name == "jawOpen")
                p = m_rig.rotateJaw(p, glm::radians(FaceRig::jawOpenDegrees));
            else if (name == "mouthOpen")
                p = m_rig.rotateJaw(p, glm::radians(16.0f));
            else if (name == "jawForward")
                p += glm::vec3(0.0f, 0.0f, 0.005f);
            else if (name == "jawLeft" || name == "jawRight")
                p += side * (name == "jawLeft" ? 0.008f : -0.008f);
            else if (name == "tongueOut") {
                if (pieces[v] == Piece::Tongue) {
                    // Slide forward past the lips, the tip reaching furthest.
                    p += axis * (0.020f + 0.016f * along[v]) - up * (0.002f * along[v]);
                }
                p = m_rig.rotateJaw(p, glm::radians(8.0f));
            }
        }
        // Normals are recomputed from the moved positions with the same parts and welds, so
        // shading follows each shape.
        mesh.targetNormals.push_back(meshNormals(moved, mesh.parts, welds));
        mesh.targetPositions.push_back(std::move(moved));
    }
    return mesh;
}
