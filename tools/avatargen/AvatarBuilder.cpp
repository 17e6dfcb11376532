/*
 * Builds one avatar from a style. It first makes a skeleton from the body proportions, then shape
 * objects that the rest of build() queries for distances and points. Skin, clothes, shoes and hair
 * are each meshed from a distance field with SurfaceNets. addSurface then gives them uvs, drops
 * hidden triangles and names each triangle's part, and SkinWeights adds joint weights. The head,
 * teeth and eyes come from their own builders. The material names listed at the end must match the
 * part names, because AvatarPicture draws a part only through a material of the same name. The
 * atlas is painted last.
 */
#include "tools/avatargen/AvatarBuilder.h"

#include "tools/avatargen/AtlasLayout.h"
#include "tools/avatargen/AtlasPainter.h"
#include "tools/avatargen/BodyShape.h"
#include "tools/avatargen/EyeBuilder.h"
#include "tools/avatargen/FaceRig.h"
#include "tools/avatargen/HeadBuilder.h"
#include "tools/avatargen/OutfitShape.h"
#include "tools/avatargen/SkinWeights.h"
#include "tools/avatargen/SurfaceNets.h"
#include "tools/avatargen/TeethBuilder.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
using Field = SurfaceNets::Field;

// Meshes a field into a part of a mesh: texture coordinates from a
// function of position, triangles dropped where `keep` says so, each
// triangle's material chosen from its centre.
void addSurface(MeshData &mesh, const SurfaceNets::Result &surface, const std::function<glm::vec2(glm::vec3)> &uv,
                const std::function<bool(glm::vec3, glm::vec3, glm::vec3)> &keep,
                const std::function<std::string(glm::vec3)> &material)
{
    // Maps surface vertex indices to mesh indices. Only vertices used by a kept triangle are
    // copied, each once per call. New indices start at the mesh's current size, so repeated calls
    // append into the same mesh.
    std::vector<std::uint32_t> remap(surface.positions.size(), UINT32_MAX);
    const auto vertex = [&](std::uint32_t i) {
        if (remap[i] == UINT32_MAX) {
            remap[i] = std::uint32_t(mesh.positions.size());
            mesh.positions.push_back(surface.positions[i]);
            mesh.normals.push_back(surface.normals[i]);
            mesh.uvs.push_back(uv(surface.positions[i]));
        }
        return remap[i];
    };
    // Reads whole triples only; any trailing incomplete triple is ignored.
    for (std::size_t t = 0; t + 2 < surface.indices.size(); t += 3) {
        const glm::vec3 a = surface.positions[surface.indices[t]];
        const glm::vec3 b = surface.positions[surface.indices[t + 1]];
        const glm::vec3 c = surface.positions[surface.indices[t + 2]];
        // An empty keep function keeps every triangle.
        if (keep && !keep(a, b, c))
            continue;
        // The material is chosen from the triangle's centroid, so one surface can be split across
        // parts, such as shoes and soles.
        MeshData::Part &part = mesh.part(material((a + b + c) / 3.0f));
        const std::uint32_t ia = vertex(surface.indices[t]);
        const std::uint32_t ib = vertex(surface.indices[t + 1]);
        const std::uint32_t ic = vertex(surface.indices[t + 2]);
        part.indices.insert(part.indices.end(), {ia, ib, ic});
    }
}

glm::vec2 project(glm::vec3 p, glm::vec2 low, glm::vec2 high, glm::vec3 origin, glm::vec2 size)
{
    // u mixes in half of z, so front and back points at the same x land at different u. Both
    // coordinates are clamped into [0.02, 0.98] of the cell. For example, a point at the origin's
    // x and z, 0.3 below origin.y with size.y = 0.6, maps to the cell's centre.
    const float u = std::clamp((p.x - origin.x + 0.5f * (p.z - origin.z)) / size.x + 0.5f, 0.02f, 0.98f);
    const float v = std::clamp((origin.y - p.y) / size.y, 0.02f, 0.98f);
    return low + glm::vec2(u, v) * (high - low);
}

glm::vec4 opaque(glm::vec3 colour)
{
    return glm::vec4(colour, 1.0f);
}
} // namespace

AvatarBuilder::Avatar AvatarBuilder::build(const AvatarStyle &style)
{
    Avatar avatar{style, assetkit::Skeleton::build(style.body), {}, {}, assetkit::Image(1, 1)};
    const assetkit::BodyProportions &b = style.body;
    const BodyShape body(b, avatar.skeleton);
    const FaceRig face(b);
    const HeadBuilder head(face);
    const OutfitShape outfit(style, body, face);
    const SkinWeights weights(avatar.skeleton);
    // Clothes follow the skin beneath them.
    const auto onSkin = [&](glm::vec3 p) {
        const Field skinField = [&](glm::vec3 q) { return body.skin(q); };
        for (int step = 0; step < 3; ++step) {
            const float d = body.skin(p);
            if (d <= 0.0f)
                break;
            const glm::vec3 g = SurfaceNets::gradient(skinField, p, 0.002f);
            const float length = glm::length(g);
            if (length < 1e-6f)
                break;
            p -= g / length * d;
        }
        return p;
    };

    const auto skinUv = [](glm::vec3) { return AtlasLayout::skin; };
    const auto whiteUv = [](glm::vec3) { return AtlasLayout::white; };
    // Skin that clothes, hair or the head hide is left out.
    const auto visible = [&](glm::vec3 a, glm::vec3 b2, glm::vec3 c) {
        // A triangle is dropped only when all three corners lie at least 3 mm inside the outfit's
        // covering or 2 mm inside the face.
        const auto hidden = [&](glm::vec3 p) { return outfit.covering(p) < -0.003f || face.field(p) < -0.002f; };
        return !(hidden(a) && hidden(b2) && hidden(c));
    };

    // Body: arms, torso and legs at a coarse grid, hands at a fine one;
    // they meet at the wrists.
    MeshData skin;
    skin.name = "Wolf3D_Body";
    {
        const Field full = [&](glm::vec3 p) { return body.skin(p); };
        // Taking the max with the wrist plane keeps only one side of it; hands uses the negated
        // plane to keep the other side. The two meshes therefore meet along the plane.
        const Field trunk = [&](glm::vec3 p) { return std::max(body.skin(p), body.wristPlane(p)); };
        const Field hands = [&](glm::vec3 p) { return std::max(body.skin(p), -body.wristPlane(p)); };
        const float cell = 0.0095f;
        // Drops triangles whose corners all lie within 0.3 cells of the wrist plane, such as
        // 0.00285 for the body cell, and also applies visible(). cutCell is captured by value
        // because the returned lambda outlives this call.
        const auto notOnCut = [&](float cutCell) {
            return [&, cutCell](glm::vec3 a, glm::vec3 b2, glm::vec3 c) {
                const auto onCut = [&](glm::vec3 p) { return std::abs(body.wristPlane(p)) < cutCell * 0.3f; };
                return !(onCut(a) && onCut(b2) && onCut(c)) && visible(a, b2, c);
            };
        };
        const auto surface = SurfaceNets::mesh(trunk, {-0.75f, 0.0f, -0.25f}, {0.75f, b.headCenter.y, 0.25f}, cell, full);
        addSurface(skin, surface, skinUv, notOnCut(cell), [](glm::vec3) { return std::string("Skin"); });
        weights.apply(skin, SkinWeights::Region::Body);

        MeshData handMesh;
        const float handCell = 0.0034f;
        // Each hand box is centred 0.065 past the wrist along the arm. The second hand is the
        // mirror image across x = 0, and each box spans ±0.11 at the finer cell size.
        const glm::vec3 centre = body.wrist() + body.armDirection() * 0.065f;
        for (const float sign : {1.0f, -1.0f}) {
            const glm::vec3 c(centre.x * sign, centre.y, centre.z);
            const auto surfaceHand = SurfaceNets::mesh(hands, c - glm::vec3(0.11f), c + glm::vec3(0.11f), handCell, full);
            addSurface(handMesh, surfaceHand, skinUv, notOnCut(handCell), [](glm::vec3) { return std::string("Skin"); });
        }
        // Hand weights are applied before merging, with the Hands region instead of Body.
        weights.apply(handMesh, SkinWeights::Region::Hands);
        // The merge appends all vertex arrays and shifts each hand index by the body's vertex
        // count. This relies on every hand triangle being in part 0, which holds because
        // addSurface named them all "Skin".
        const auto offset = std::uint32_t(skin.positions.size());
        skin.positions.insert(skin.positions.end(), handMesh.positions.begin(), handMesh.positions.end());
        skin.normals.insert(skin.normals.end(), handMesh.normals.begin(), handMesh.normals.end());
        skin.uvs.insert(skin.uvs.end(), handMesh.uvs.begin(), handMesh.uvs.end());
        skin.joints.insert(skin.joints.end(), handMesh.joints.begin(), handMesh.joints.end());
        skin.weights.insert(skin.weights.end(), handMesh.weights.begin(), handMesh.weights.end());
        for (const std::uint32_t index : handMesh.parts[0].indices)
            skin.part("Skin").indices.push_back(index + offset);
    }
    avatar.meshes.push_back(std::move(skin));

    // Clothes.
    {
        MeshData top;
        top.name = "Wolf3D_Outfit_Top";
        const Field field = [&](glm::vec3 p) { return outfit.top(p); };
        const auto surface = SurfaceNets::mesh(field, {-0.42f, outfit.hemY() - 0.03f, -0.2f}, {0.42f, b.neckY + 0.06f, 0.2f}, 0.0085f);
        addSurface(top, surface,
                   [&](glm::vec3 p) { return project(p, AtlasLayout::knitLow, AtlasLayout::knitHigh, {0.0f, b.neckY + 0.04f, 0.0f}, {0.9f, 0.6f}); },
                   {}, [](glm::vec3) { return std::string("Top"); });
        weights.apply(top, SkinWeights::Region::Body, onSkin);
        avatar.meshes.push_back(std::move(top));
    }
    {
        MeshData bottom;
        bottom.name = "Wolf3D_Outfit_Bottom";
        // With a skirt, the trousers field is still meshed, as legwear: it is white-mapped and
        // only shows where the skirt does not cover it.
        const bool skirt = style.bottomStyle == AvatarStyle::Bottom::Skirt;
        const Field legs = [&](glm::vec3 p) { return outfit.trousers(p); };
        const auto surface = SurfaceNets::mesh(legs, {-0.3f, 0.05f, -0.2f}, {0.3f, outfit.waistY() + 0.02f, 0.2f}, 0.009f);
        const auto twill = [&](glm::vec3 p) {
            return project(p, AtlasLayout::twillLow, AtlasLayout::twillHigh, {0.0f, outfit.waistY() + 0.02f, 0.0f}, {0.6f, 1.0f});
        };
        // Under a skirt only the legs below it show.
        const auto keep = [&](glm::vec3 a, glm::vec3 b2, glm::vec3 c) {
            if (!skirt)
                return true;
            // A corner counts as hidden when it is at least 2 mm inside the skirt, or in the
            // upper-thigh box above knee + 0.2 with |x| < 0.2.
            const auto hidden = [&](glm::vec3 p) { return outfit.skirt(p) < -0.002f || (p.y > b.kneeY + 0.2f && std::abs(p.x) < 0.2f); };
            return !(hidden(a) && hidden(b2) && hidden(c));
        };
        addSurface(bottom, surface, skirt ? std::function<glm::vec2(glm::vec3)>(whiteUv) : twill, keep,
                   [&](glm::vec3) { return std::string(skirt ? "Legwear" : "Bottom"); });
        if (skirt) {
            const Field field = [&](glm::vec3 p) { return outfit.skirt(p); };
            const auto skirtSurface = SurfaceNets::mesh(field, {-0.25f, b.kneeY + 0.04f, -0.22f}, {0.25f, outfit.waistY() + 0.01f, 0.22f}, 0.009f);
            addSurface(bottom, skirtSurface, twill, {}, [](glm::vec3) { return std::string("Bottom"); });
        }
        weights.apply(bottom, SkinWeights::Region::Body, onSkin);
        avatar.meshes.push_back(std::move(bottom));
    }
    {
        MeshData shoes;
        shoes.name = "Wolf3D_Outfit_Footwear";
        const Field field = [&](glm::vec3 p) { return outfit.shoes(p); };
        const auto surface = SurfaceNets::mesh(field, {-0.22f, -0.01f, -0.16f}, {0.22f, b.ankleY + 0.06f, 0.30f}, 0.0065f);
        // Triangles whose centroid lies below the sole's top become the "Soles" part; all others
        // become "Shoes".
        addSurface(shoes, surface, whiteUv, {}, [&](glm::vec3 p) { return std::string(p.y < outfit.soleTop() ? "Soles" : "Shoes"); });
        weights.apply(shoes, SkinWeights::Region::Body, onSkin);
        avatar.meshes.push_back(std::move(shoes));
    }
    {
        MeshData hair;
        hair.name = "Wolf3D_Hair";
        const Field field = [&](glm::vec3 p) { return outfit.hair(p); };
        const glm::vec3 c = face.centre();
        // The box reaches 0.17 forward of the face centre in z, but only 0.16 behind it.
        const auto surface = SurfaceNets::mesh(field, c - glm::vec3(0.16f, 0.17f, 0.16f), c + glm::vec3(0.16f, 0.17f, 0.17f), 0.0062f);
        addSurface(hair, surface, whiteUv, {}, [](glm::vec3) { return std::string("Hair"); });
        weights.apply(hair, SkinWeights::Region::Head);
        avatar.meshes.push_back(std::move(hair));
    }

    // The face.
    MeshData headMesh = head.build();
    // The scalp under the hair never shows.
    headMesh.dropTriangles([&](glm::vec3 a, glm::vec3 b2, glm::vec3 c) {
        const auto hidden = [&](glm::vec3 p) { return outfit.hair(p) < -0.003f; };
        return !(hidden(a) && hidden(b2) && hidden(c));
    });
    weights.apply(headMesh, SkinWeights::Region::Head);
    avatar.meshes.push_back(std::move(headMesh));
    MeshData teeth = TeethBuilder(face).build();
    weights.apply(teeth, SkinWeights::Region::Head);
    avatar.meshes.push_back(std::move(teeth));
    // The left eye is built first, then the right. Each gets its own weight region.
    for (const bool right : {false, true}) {
        MeshData eye = EyeBuilder(face).build(right);
        weights.apply(eye, right ? SkinWeights::Region::RightEye : SkinWeights::Region::LeftEye);
        avatar.meshes.push_back(std::move(eye));
    }

    const bool skirt = style.bottomStyle == AvatarStyle::Bottom::Skirt;
    // Each part is drawn only through a material of the same name, so a part name missing from
    // this list leaves that part undrawn.
    avatar.materials = {
        {"Skin", glm::vec4(1.0f), 0.62f, 0.0f},
        {"MouthInside", {0.55f, 0.22f, 0.24f, 1.0f}, 0.5f, 0.0f},
        {"Lashes", opaque(style.brows * 0.45f), 0.6f, 0.0f},
        {"Eyes", glm::vec4(1.0f), 0.15f, 0.0f},
        {"Teeth", {0.98f, 0.97f, 0.93f, 1.0f}, 0.3f, 0.0f},
        {"Gums", {0.88f, 0.50f, 0.52f, 1.0f}, 0.45f, 0.0f},
        {"Tongue", {0.90f, 0.48f, 0.50f, 1.0f}, 0.45f, 0.0f},
        {"Top", opaque(style.top), 0.85f, 0.0f},
        {"Bottom", opaque(style.bottom), 0.85f, 0.0f},
        {"Shoes", opaque(style.shoes), 0.55f, 0.0f},
        {"Soles", opaque(style.soles), 0.7f, 0.0f},
        {"Hair", opaque(style.hair), 0.5f, 0.0f},
    };
    // "Legwear" is added only for skirts, the one case in which addSurface names a part "Legwear".
    if (skirt)
        avatar.materials.push_back({"Legwear", {0.27f, 0.24f, 0.33f, 1.0f}, 0.7f, 0.0f});
    // The painter is a temporary; style, face and head all outlive the paint() call.
    avatar.atlas = AtlasPainter(style, face, head).paint();
    return avatar;
}
