/*
 * Builds one eyeball as a UV sphere around the rig's eye centre, turned by the eye frame so its
 * front pole is the pupil, with UVs mapped into the atlas's eye region. Seam and pole vertices are
 * duplicated for the UVs but welded when normals are computed. The mesh then gets one morph target
 * per FaceShapes name. This side's eyeLook names turn the ball about its centre; every other name
 * copies the rest shape, which AvatarWriter stores as still.
 */
#include "tools/avatargen/EyeBuilder.h"

#include "tools/avatargen/AtlasLayout.h"
#include "tools/avatargen/FaceShapes.h"
#include "tools/avatargen/MeshNormals.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <string_view>

namespace {
constexpr float pi = 3.14159265358979f;
// With 32 columns and 22 rows the sphere has 23 × 33 = 759 vertices.
constexpr int columns = 32;
constexpr int rows = 22;
} // namespace

EyeBuilder::EyeBuilder(const FaceRig &rig) : m_rig(rig)
{
}

MeshData EyeBuilder::build(bool right) const
{
    MeshData mesh;
    mesh.name = right ? "EyeRight" : "EyeLeft";
    const glm::vec3 centre = m_rig.eyeCentre(right);
    const glm::mat3 frame = m_rig.eyeFrame(right);
    const float radius = m_rig.eyeRadius();
    std::vector<std::uint32_t> welds;

    // Rows from the pupil (front pole) to the back, denser over the iris.
    for (int i = 0; i <= rows; ++i) {
        const float k = float(i) / float(rows);
        // Rows step wider towards the back. The first step is about 0.026π and the last about
        // 0.065π, so rows are about 2.5 times denser near the pupil.
        const float theta = pi * (0.55f * k + 0.45f * k * k);
        for (int j = 0; j <= columns; ++j) {
            const float phi = 2.0f * pi * float(j) / float(columns);
            const glm::vec3 local(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            mesh.positions.push_back(centre + frame * local * radius);
            mesh.uvs.push_back(AtlasLayout::eyeLow
                               + glm::vec2(float(j) / float(columns), theta / pi) * (AtlasLayout::eyeHigh - AtlasLayout::eyeLow));
            const auto index = std::uint32_t(mesh.positions.size() - 1);
            // The last column repeats the first at φ = 2π and is welded back to it.
            welds.push_back(j == columns ? index - std::uint32_t(columns) : index);
        }
    }
    // The poles are single points; weld their rings so they share a normal.
    for (int j = 0; j <= columns; ++j) {
        welds[std::size_t(j)] = 0;
        // Every vertex of the back pole row welds to that row's first vertex, 22 × 33 = 726.
        welds[std::size_t(rows * (columns + 1) + j)] = std::uint32_t(rows * (columns + 1));
    }
    MeshData::Part &part = mesh.part("Eyes");
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const auto a = std::uint32_t(i * (columns + 1) + j);
            const std::uint32_t b = a + 1, c = a + std::uint32_t(columns + 1), d = c + 1;
            // Two triangles per grid quad.
            part.indices.insert(part.indices.end(), {a, b, d, a, d, c});
        }
    }
    mesh.normals = meshNormals(mesh.positions, mesh.parts, welds);
    // Wind outwards.
    if (glm::dot(mesh.normals[std::size_t(columns + 2) * 3], mesh.positions[std::size_t(columns + 2) * 3] - centre) < 0.0f) {
        for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3)
            std::swap(part.indices[t + 1], part.indices[t + 2]);
        mesh.normals = meshNormals(mesh.positions, mesh.parts, welds);
    }

    // Gaze: each eye turns about its centre; "in" is towards the nose.
    const float outward = right ? -1.0f : 1.0f;
    for (const std::string_view name : FaceShapes::names) {
        const std::string_view sideName = right ? "Right" : "Left";
        glm::mat4 turn(1.0f);
        if (name.ends_with(sideName) && name.starts_with("eyeLook")) {
            // Strips the 7-character "eyeLook" prefix and the side suffix: "eyeLookUpLeft" gives
            // "Up".
            const std::string_view direction = name.substr(7, name.size() - 7 - sideName.size());
            if (direction == "Up")
                turn = glm::rotate(glm::mat4(1.0f), glm::radians(-22.0f), frame[0]);
            else if (direction == "Down")
                turn = glm::rotate(glm::mat4(1.0f), glm::radians(24.0f), frame[0]);
            else if (direction == "In")
                turn = glm::rotate(glm::mat4(1.0f), glm::radians(-28.0f * outward), frame[1]);
            else if (direction == "Out")
                turn = glm::rotate(glm::mat4(1.0f), glm::radians(28.0f * outward), frame[1]);
        }
        std::vector<glm::vec3> moved(mesh.positions.size());
        std::vector<glm::vec3> normals(mesh.positions.size());
        for (std::size_t v = 0; v < moved.size(); ++v) {
            // w = 0 rotates the offset from the centre without translating it; normals turn the
            // same way.
            moved[v] = centre + glm::vec3(turn * glm::vec4(mesh.positions[v] - centre, 0.0f));
            normals[v] = glm::vec3(turn * glm::vec4(mesh.normals[v], 0.0f));
        }
        mesh.targetPositions.push_back(std::move(moved));
        mesh.targetNormals.push_back(std::move(normals));
    }
    return mesh;
}
