/*
 * Builds the head mesh in three pieces: a skin grid of rings around the mouth parameterised by s
 * and phi, a pocket of rings behind the lips, and an upper and a lower eyelid shell for each eye.
 * Then it derives one morph target per face shape. Every vertex gets a Tag, kept parallel to the
 * positions, that records how the vertex was made. The morph stage uses it to recompute lid
 * vertices from their parameters and to weight the deformation of all other vertices by s, phi or
 * pocket ring. Seam copies carry a weld index to their original, so normals and moved positions
 * stay shared across the texture seam. The constructor caches landmarks from the rig, and deform
 * relies on them later.
 */
#include "tools/avatargen/HeadBuilder.h"

#include "tools/avatargen/FaceShapes.h"
#include "tools/avatargen/MeshNormals.h"
#include "tools/avatargen/Sdf.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr float pi = 3.14159265358979f;
// With 64 columns, phi = 2*pi*j/64 puts j = 0 at the left corner, j = 16 above the mouth, j = 32
// at the right corner and j = 48 below it.
constexpr int columns = 64; // around the mouth; a multiple of 4 so the corners and centres are columns

// Rings of the mouth pocket behind the lips: depth behind the lips, half
// height and sideways scale.
struct PocketRing
{
    float depth, halfHeight, widthScale;
};
// Rings are ordered by increasing depth. The height first opens to about 0.017 and then closes
// again, and the width narrows to 0.45 of the lip line, so the pocket tapers towards pocketEnd.
// The first ring sits only 0.0022 behind face ring 0, where it forms the inside of the lips.
constexpr std::array<PocketRing, 7> pocket{{{0.0022f, 0.0016f, 1.00f},
                                            {0.0055f, 0.0055f, 1.02f},
                                            {0.0100f, 0.0120f, 1.06f},
                                            {0.0170f, 0.0165f, 1.08f},
                                            {0.0260f, 0.0170f, 1.00f},
                                            {0.0350f, 0.0135f, 0.78f},
                                            {0.0420f, 0.0075f, 0.45f}}};
// Deeper than the last ring (0.042), so the closing fan is a shallow cone pointing back rather
// than a flat disc.
constexpr float pocketBottom = 0.0450f;

// Eyelid grids: across the eye and through the lid's cross-section (outer
// shell, rounded rim, a strip of the inner shell).
constexpr int lidAcross = 17;
// t = b/10 gives rows at 0, 0.1 ... 1.0. In lidPoint, rows 0–4 (t < 0.45) lie on the outer shell,
// rows 5–6 (t = 0.5, 0.6) on the rim, and rows 7–10 on the inner strip.
constexpr int lidThrough = 11;
// u runs from -1.3 to 1.3 in 16 steps of 0.1625, so column 8 is u = 0. Where |u| >= 1, openMargin
// gives both lids the same corner pitch.
constexpr float lidSpan = 1.3f; // beyond the corners (|u| = 1) the lids meet

// An unnormalised falloff: 1 at the centre and e^-1 at one radius away, used as a weight for
// displacements.
float gauss(glm::vec3 p, glm::vec3 centre, float radius)
{
    const glm::vec3 d = p - centre;
    return std::exp(-glm::dot(d, d) / (radius * radius));
}

// Lip side weight: 0 below the mouth, 1 above it, and midway at the corners, where sin(phi) = 0.
// The blend runs over sin(phi) in [-0.22, 0.22].
float upperSide(float phi)
{
    return sdf::smoothstep(-0.22f, 0.22f, std::sin(phi));
}

std::vector<float> faceRings()
{
    // Dense on the lips, even over the face, sparse at the back of the head.
    std::vector<float> rings;
    float s = 0.0f;
    while (s < pi - 0.05f) {
        rings.push_back(s);
        s += 0.0065f + 0.030f * sdf::smoothstep(0.0f, 0.28f, s) + 0.10f * sdf::smoothstep(1.7f, 2.5f, s);
    }
    return rings;
}
} // namespace

// Build parameters of one vertex. build() keeps one Tag per entry of mesh.positions so that
// deform, jawWeight and the lid code can weight or recompute the vertex.
struct HeadBuilder::Tag
{
    enum class Kind { Face, Pocket, Lid };
    Kind kind = Kind::Face;
    float s = 0.0f;   // face and pocket: s (pocket: 0), ring depth for the pocket
    float phi = 0.0f; // face and pocket
    int ring = 0;     // pocket ring (1-based)
    bool right = false;
    bool upper = false;
    float u = 0.0f, t = 0.0f; // lids
};

// Index 0 is the avatar's left and 1 its right. The nose wing offset is +x on the left and -x on
// the right. Every landmark is projected onto the rig surface along its direction from the rig
// centre.
HeadBuilder::HeadBuilder(const FaceRig &rig) : m_rig(rig)
{
    for (const bool right : {false, true}) {
        const int k = right ? 1 : 0;
        m_corner[k] = facePoint(0.0f, right ? pi : 0.0f);
        m_cheek[k] = cheekPoint(right);
        const glm::vec3 eye = rig.eyeCentre(right);
        // The point under the eye lies 1.6 eye radii below the eye centre before projection.
        m_underEye[k] = rig.surface(glm::normalize(eye + glm::vec3(0.0f, -rig.eyeRadius() * 1.6f, 0.0f) - rig.centre()));
        const float noseY = rig.body().eyeCenter.y - 0.039f;
        const glm::vec3 wing(0.011f * (right ? -1.0f : 1.0f), noseY, rig.centre().z + rig.body().headRadii.z * 0.9f);
        m_noseWing[k] = rig.surface(glm::normalize(wing - rig.centre()));
        for (int which = 0; which < 3; ++which)
            m_brow[k][which] = browPoint(which, right);
    }
}

// Maps grid parameters to a unit direction from the rig. Near the mouth the sideways component is
// stretched by the mouth angle w. At s = 0 this gives px = w*cos(phi) and py = 0, so ring 0
// collapses onto the lip line: phi = 0 points w radians to the side (the left corner), and phi =
// pi/2 points straight along mouthAxis. The stretch fades out between s = 0.45 and pi, so s = pi
// reaches theta = pi, the back of the head. The clamp stops theta from passing that pole.
glm::vec3 HeadBuilder::faceDirection(float s, float phi) const
{
    const float w = m_rig.mouthAngle();
    const float g = sdf::smoothstep(0.45f, pi, s);
    const float a = s + w * (1.0f - g);
    const float px = a * std::cos(phi);
    const float py = s * std::sin(phi);
    const float theta = std::min(std::sqrt(px * px + py * py), pi);
    const float psi = std::atan2(py, px);
    return std::cos(theta) * m_rig.mouthAxis()
        + std::sin(theta) * (std::cos(psi) * m_rig.mouthSide() + std::sin(psi) * m_rig.mouthUp());
}

// Lip thickness expressed in s. The two lip heights are divided by mouthDistance, and the result
// blends from the lower value below the mouth to the upper value above it.
float HeadBuilder::lipExtent(float phi) const
{
    const bool feminine = m_rig.body().isFeminine;
    const float upper = (feminine ? 0.0095f : 0.0082f) / m_rig.mouthDistance();
    const float lower = (feminine ? 0.0115f : 0.0100f) / m_rig.mouthDistance();
    return lower + (upper - lower) * upperSide(phi);
}

// Outward offset of the skin along the face direction. With u = s/lipExtent, the bulge starts at
// edge (70% of the mean height) on the lip line, reaches the full height at u = 0.3 and falls to 0
// at u = 1. The corner factor cos^6(phi) cuts the height to 25% at the corners.
float HeadBuilder::lipBulge(float s, float phi) const
{
    const bool feminine = m_rig.body().isFeminine;
    const float upperHeight = feminine ? 0.0034f : 0.0026f;
    const float lowerHeight = feminine ? 0.0042f : 0.0034f;
    const float corner = std::pow(std::abs(std::cos(phi)), 6.0f);
    const float height = (lowerHeight + (upperHeight - lowerHeight) * upperSide(phi)) * (1.0f - 0.75f * corner);
    const float edge = 0.5f * (upperHeight + lowerHeight) * (1.0f - 0.75f * corner) * 0.7f;
    const float u = s / lipExtent(phi);
    const float rise = sdf::smoothstep(0.0f, 0.3f, u);
    const float fall = 1.0f - sdf::smoothstep(0.3f, 1.0f, u);
    float bulge = edge + (height * fall - edge) * rise;
    // The corners tuck in a little.
    bulge -= 0.0016f * std::exp(-(s * s) / (0.07f * 0.07f)) * std::pow(std::abs(std::cos(phi)), 8.0f);
    return bulge;
}

glm::vec3 HeadBuilder::facePoint(float s, float phi) const
{
    const glm::vec3 d = faceDirection(s, phi);
    // The bulge is added along d, the unbulged direction, so neighbouring rings do not swap order.
    glm::vec3 p = m_rig.surface(d) + d * lipBulge(s, phi);
    // A faint smile at rest: the corners sit a little higher.
    p.y += 0.0018f * std::pow(std::abs(std::cos(phi)), 4.0f) * std::exp(-(s * s) / (0.12f * 0.12f));
    return p;
}

// u = phi/(2*pi), so the seam column (phi = 2*pi) gets u = 1 while column 0 gets u = 0. v =
// 0.5*sqrt(s/pi), so s = pi/4 gives v = 0.25. The square root spends more texture on the lips than
// on the back of the head, which reaches v = 0.5.
glm::vec2 HeadBuilder::faceUv(float s, float phi)
{
    return {phi / (2.0f * pi), 0.5f * std::sqrt(std::clamp(s / pi, 0.0f, 1.0f))};
}

glm::vec3 HeadBuilder::browPoint(int which, bool right) const
{
    // Always built from the left eye and mirrored in x for the right side, so the two brows are
    // exact mirror images.
    const glm::vec3 eye = m_rig.eyeCentre(false);
    const float r = m_rig.eyeRadius();
    const std::array<glm::vec3, 3> offsets{{{-0.019f, r + 0.011f, 0.0f}, {0.002f, r + 0.017f, 0.0f}, {0.026f, r + 0.010f, 0.0f}}};
    glm::vec3 p = eye + offsets[std::size_t(which)];
    if (right)
        p.x = -p.x;
    const glm::vec3 direction = glm::normalize(p - m_rig.centre());
    return m_rig.surface(direction);
}

glm::vec3 HeadBuilder::cheekPoint(bool right) const
{
    const glm::vec3 eye = m_rig.eyeCentre(right);
    // 1.25 times the eye's sideways offset, 0.022 above the mouth centre and at the eye's depth,
    // then projected onto the surface.
    glm::vec3 p(eye.x * 1.25f, m_rig.mouthCentre().y + 0.022f, eye.z);
    return m_rig.surface(glm::normalize(p - m_rig.centre()));
}

// Pitch in degrees where the two lids meet: -5 at u = -1 rising linearly to 5 (masculine) or 6
// (feminine) at u = +1. The clamp keeps it constant past the corners.
float HeadBuilder::cornerPitch(float u) const
{
    const bool feminine = m_rig.body().isFeminine;
    const float inner = -5.0f;
    const float outer = feminine ? 6.0f : 5.0f;
    const float k = (std::clamp(u, -1.0f, 1.0f) + 1.0f) * 0.5f;
    return inner + (outer - inner) * k;
}

// Rest margin pitch in degrees. open = 1 - u² peaks at u = 0: a masculine eye gets 0 + 32 = 32 for
// the upper lid and 0 - 25 = -25 for the lower. At |u| >= 1, open is 0 and both lids return
// cornerPitch, which closes the slit.
float HeadBuilder::openMargin(bool upper, float u) const
{
    const bool feminine = m_rig.body().isFeminine;
    const float open = std::max(0.0f, 1.0f - u * u);
    if (upper)
        return cornerPitch(u) + (feminine ? 36.0f : 32.0f) * std::pow(open, 0.7f);
    return cornerPitch(u) - (feminine ? 27.0f : 25.0f) * std::pow(open, 0.8f);
}

// Places a lid vertex at u across the eye and t through the shell. For t < 0.45 the pitch runs
// from ±100° at t = 0 to the margin on the outer radius. From 0.45 to 0.62 a half circle swings
// the radius from the outer to the inner value, pushing the pitch towards the opening by at most
// 1.3 times rho/middle. Beyond 0.62 the inner strip runs back 30% of the way to ±100°. Both joins
// are continuous: at t = 0.45 and at t = 0.62 the pitch equals the margin on the same radius.
glm::vec3 HeadBuilder::lidPoint(bool right, bool upper, float u, float t, float marginDegrees) const
{
    const float r = m_rig.eyeRadius();
    const float outerRadius = r + (upper ? 0.0042f : 0.0022f);
    const float innerRadius = r + 0.0011f;
    // The far edge of each shell lies 100° above or below the eye's forward direction.
    const float end = upper ? 100.0f : -100.0f;
    const float toward = upper ? -1.0f : 1.0f; // the rim bulges towards the opening
    float pitch, radius;
    if (t < 0.45f) {
        // Rows crowd towards the margin, where the lid bends and shows.
        const float v = std::pow(1.0f - t / 0.45f, 1.8f);
        pitch = marginDegrees + v * (end - marginDegrees);
        radius = outerRadius;
    } else if (t < 0.62f) {
        const float beta = (t - 0.45f) / 0.17f * pi;
        const float middle = 0.5f * (outerRadius + innerRadius);
        const float rho = 0.5f * (outerRadius - innerRadius);
        radius = middle + rho * std::cos(beta);
        pitch = marginDegrees + toward * glm::degrees(rho / middle) * std::sin(beta) * 1.3f;
    } else {
        const float v = (t - 0.62f) / 0.38f * 0.3f;
        pitch = marginDegrees + v * (end - marginDegrees);
        radius = innerRadius;
    }
    // u = ±1 maps to ±62° of yaw, mirrored for the right eye, so columns past the corners wrap
    // further round the eyeball.
    const float yaw = glm::radians(u * 62.0f) * (right ? -1.0f : 1.0f);
    const float p = glm::radians(pitch);
    const glm::vec3 local(std::cos(p) * std::sin(yaw), std::sin(p), std::cos(p) * std::cos(yaw));
    return m_rig.eyeCentre(right) + m_rig.eyeFrame(right) * local * radius;
}

// Margin pitch for one lid in face shape index. side() matches only this eye's name, so a
// right-side shape leaves left lids at their rest margin. Any shape not listed returns rest
// unchanged, and build() detects that by exact equality.
float HeadBuilder::lidMargin(int index, bool right, bool upper, float u) const
{
    const float open = std::max(0.0f, 1.0f - u * u);
    const float rest = openMargin(upper, u);
    const float corner = cornerPitch(u);
    const std::string_view shape = FaceShapes::names[std::size_t(index)];
    const auto side = [&](std::string_view left, std::string_view rightName) { return shape == (right ? rightName : left); };
    if (side("eyeBlinkLeft", "eyeBlinkRight")) {
        // Blink: for a masculine eye at u = 0 the lower margin is -25 + 0.28*25 = -18, and the
        // upper lid sits 1.2° above it at -16.8, so the lids nearly touch.
        const float lower = openMargin(false, u) + 0.28f * (corner - openMargin(false, u));
        return upper ? lower + 1.2f : lower;
    }
    if (side("eyeSquintLeft", "eyeSquintRight"))
        return upper ? rest - 0.18f * (rest - corner) : rest + 0.5f * (corner + 3.0f * open - rest);
    if (side("eyeWideLeft", "eyeWideRight"))
        return upper ? rest + 11.0f * open : rest - 4.0f * open;
    if (side("eyeLookDownLeft", "eyeLookDownRight"))
        return upper ? std::max(rest - 15.0f * open, openMargin(false, u) + 6.0f * open) : rest - 5.0f * open;
    if (side("eyeLookUpLeft", "eyeLookUpRight"))
        return upper ? rest + 7.0f * open : rest + 5.0f * open;
    if (side("browDownLeft", "browDownRight"))
        return upper ? rest - 5.0f * open : rest;
    if (side("cheekSquintLeft", "cheekSquintRight"))
        return upper ? rest : rest + 0.22f * (corner - rest);
    return rest;
}

// Share of the jaw motion for a vertex. Pocket vertices use only the lower-lip weight. Face
// vertices within 1.4 lip extents use the same weight. Beyond 3.6 extents they use a mask instead:
// below a line in y and z from the left mouth corner to the jaw hinge, fading out from 0.005 in
// front of the hinge to 0.035 behind it. Between the two distances the weights blend.
float HeadBuilder::jawWeight(const Tag &tag, glm::vec3 p) const
{
    const float lowerLip = 1.0f - upperSide(tag.phi);
    if (tag.kind == Tag::Kind::Pocket)
        return lowerLip;
    // Away from the lips: below a line from the mouth corners back to the
    // jaw hinge, and not behind the hinge.
    const glm::vec3 corner = m_rig.mouthCentre() + m_rig.mouthSide() * m_rig.mouthHalfWidth();
    const glm::vec3 hinge = m_rig.jawHinge();
    const float along = sdf::smoothstep(corner.z - 0.01f, hinge.z, p.z);
    const float line = corner.y + (hinge.y - corner.y) * along;
    float below = sdf::smoothstep(line + 0.004f, line - 0.018f, p.y);
    below *= sdf::smoothstep(hinge.z - 0.035f, hinge.z + 0.005f, p.z);
    const float extent = lipExtent(tag.phi);
    const float blend = sdf::smoothstep(extent * 1.4f, extent * 3.6f, tag.s);
    return lowerLip + (below - lowerLip) * blend;
}

// Displaced position of a non-lid vertex for face shape index. The shape is found by name, the
// first matching branch wins, and unknown names leave p unchanged. Pocket vertices take their lip
// weights from the ring: lips gives 1, 0.66, 0.32 and then 0 from ring 4; lipEdge gives 1, 0.7,
// 0.4, 0.1 and then 0. Face vertices use the distance s measured in lip extents.
glm::vec3 HeadBuilder::deform(int index, const Tag &tag, glm::vec3 p) const
{
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 forward(0.0f, 0.0f, 1.0f);
    const glm::vec3 side = m_rig.mouthSide();
    const glm::vec3 axis = m_rig.mouthAxis();
    const glm::vec3 centre = m_rig.mouthCentre();
    const glm::vec3 normal = glm::normalize(p - m_rig.centre());
    const float x = glm::dot(p - centre, side);
    const float xn = std::clamp(x / m_rig.mouthHalfWidth(), -1.0f, 1.0f);
    const bool pocket = tag.kind == Tag::Kind::Pocket;
    const float extent = lipExtent(tag.phi);
    const float upper = upperSide(tag.phi);
    const float lower = 1.0f - upper;
    // How much a vertex belongs to the lips (the pocket's first rings are
    // the inside of the lips).
    const float lips = pocket ? std::max(0.0f, 1.0f - 0.34f * float(tag.ring - 1))
                              : 1.0f - sdf::smoothstep(extent * 0.8f, extent * 1.8f, tag.s);
    const float lipEdge = pocket ? std::max(0.0f, 1.0f - 0.3f * float(tag.ring - 1))
                                 : 1.0f - sdf::smoothstep(0.0f, extent * 1.4f, tag.s);
    const float nearMouth = pocket ? 1.0f : 1.0f - sdf::smoothstep(extent * 1.0f, extent * 3.2f, tag.s);
    // leftness rises across x from -0.010 to 0.012, so one-sided shapes overlap slightly at the
    // middle of the mouth instead of tearing it.
    const float leftness = sdf::smoothstep(-0.010f, 0.012f, x);
    const float rightness = sdf::smoothstep(0.010f, -0.012f, x);
    const glm::vec3 cornerLeft = m_corner[0];
    const glm::vec3 cornerRight = m_corner[1];

    const std::string_view shape = FaceShapes::names[std::size_t(index)];
    const auto is = [&](std::string_view name) { return shape == name; };
    // Pulls the corner sideways by sign, up and back, and lifts and puffs the cheek. The left side
    // passes +1 and the right side -1.
    const auto smile = [&](glm::vec3 corner, glm::vec3 cheek, float sign) {
        return gauss(p, corner, 0.022f) * (side * (0.0045f * sign) + up * 0.0120f - forward * 0.005f)
            + gauss(p, cheek, 0.024f) * (up * 0.004f + normal * 0.0035f);
    };

    if (is("jawOpen"))
        return m_rig.rotateJaw(p, glm::radians(FaceRig::jawOpenDegrees) * jawWeight(tag, p));
    // A smaller jaw rotation than jawOpen, plus the upper lip lifting and the lower lip dropping.
    if (is("mouthOpen")) {
        const glm::vec3 q = m_rig.rotateJaw(p, glm::radians(16.0f) * jawWeight(tag, p));
        return q + up * ((0.0025f * upper - 0.003f * lower) * lips);
    }
    if (is("tongueOut")) {
        const glm::vec3 q = m_rig.rotateJaw(p, glm::radians(8.0f) * jawWeight(tag, p));
        return q - up * (0.0025f * lower * lips);
    }
    if (is("mouthClose"))
        return p + up * ((0.004f * lower - 0.002f * upper) * lips);
    if (is("mouthFunnel")) {
        // Opening is largest at the mouth centre and zero at the corners (sqrt(1 - xn²)), and the
        // lips are pushed forward and narrowed by 22%.
        const float open = 0.0055f * std::sqrt(std::max(0.0f, 1.0f - xn * xn)) * lipEdge;
        const float wide = pocket ? 1.0f : 1.0f - sdf::smoothstep(extent * 1.2f, extent * 2.6f, tag.s);
        return p + up * (open * (upper - lower)) + forward * (0.007f * wide) - side * (0.22f * x * wide);
    }
    if (is("mouthPucker"))
        return p + forward * (0.011f * nearMouth) - side * (0.5f * x * nearMouth) + normal * (0.002f * lips)
            + up * (0.001f * (lower - upper) * lipEdge);
    if (is("mouthLeft") || is("mouthRight")) {
        const float sign = is("mouthLeft") ? 1.0f : -1.0f;
        return p + side * (0.009f * sign * gauss(p, centre, 0.034f));
    }
    if (is("mouthSmileLeft"))
        return p + smile(cornerLeft, m_cheek[0], 1.0f);
    if (is("mouthSmileRight"))
        return p + smile(cornerRight, m_cheek[1], -1.0f);
    if (is("mouthSmile"))
        return p + smile(cornerLeft, m_cheek[0], 1.0f) + smile(cornerRight, m_cheek[1], -1.0f);
    if (is("mouthFrownLeft") || is("mouthFrownRight")) {
        const float sign = is("mouthFrownLeft") ? 1.0f : -1.0f;
        const glm::vec3 corner = sign > 0.0f ? cornerLeft : cornerRight;
        // The corner moves down by 0.013 at full weight, and the lower lip centre rises slightly.
        return p + gauss(p, corner, 0.022f) * (side * (0.002f * sign) - up * 0.013f - forward * 0.001f)
            + up * (0.0015f * lower * lips * gauss(p, centre, 0.012f));
    }
    if (is("mouthDimpleLeft") || is("mouthDimpleRight")) {
        const float sign = is("mouthDimpleLeft") ? 1.0f : -1.0f;
        const glm::vec3 corner = sign > 0.0f ? cornerLeft : cornerRight;
        return p + gauss(p, corner, 0.020f) * (side * (0.003f * sign) + up * 0.001f - forward * 0.0065f);
    }
    if (is("mouthStretchLeft") || is("mouthStretchRight")) {
        const float sign = is("mouthStretchLeft") ? 1.0f : -1.0f;
        const glm::vec3 corner = sign > 0.0f ? cornerLeft : cornerRight;
        const float half = sign > 0.0f ? leftness : rightness;
        return p + gauss(p, corner, 0.028f) * (side * (0.0065f * sign) - up * 0.0035f - forward * 0.0025f)
            - up * (0.002f * lower * lips * half);
    }
    if (is("mouthRollLower"))
        return p + (up * 0.0035f - axis * 0.0055f) * (lower * lipEdge);
    if (is("mouthRollUpper"))
        return p + (-up * 0.003f - axis * 0.005f) * (upper * lipEdge);
    if (is("mouthShrugLower")) {
        const float reach = pocket ? lips : 1.0f - sdf::smoothstep(extent, extent * 4.0f, tag.s);
        return p + (up * 0.0045f + forward * 0.002f) * (lower * reach);
    }
    if (is("mouthShrugUpper")) {
        const float reach = pocket ? lips : 1.0f - sdf::smoothstep(extent, extent * 3.0f, tag.s);
        return p + (up * 0.003f + forward * 0.0015f) * (upper * reach);
    }
    if (is("mouthPressLeft") || is("mouthPressRight")) {
        const float half = is("mouthPressLeft") ? leftness : rightness;
        // Thins the lip by 55% of its own bulge, pushing it in along the normal. Pocket vertices
        // have no bulge to remove.
        const float thin = pocket ? 0.0f : lipBulge(tag.s, tag.phi) * 0.55f;
        return p + (-normal * thin + up * (0.0012f * lower - 0.0012f * upper)) * (lips * half);
    }
    if (is("mouthLowerDownLeft") || is("mouthLowerDownRight")) {
        const float half = is("mouthLowerDownLeft") ? leftness : rightness;
        const float reach = pocket ? lips : 1.0f - sdf::smoothstep(extent * 1.2f, extent * 2.8f, tag.s);
        // The 1 - |xn|^4 factor keeps the corners in place while the lip centre moves.
        return p - up * (0.0065f * lower * reach * half * (1.0f - std::pow(std::abs(xn), 4.0f)));
    }
    if (is("mouthUpperUpLeft") || is("mouthUpperUpRight")) {
        const float half = is("mouthUpperUpLeft") ? leftness : rightness;
        const float reach = pocket ? lips : 1.0f - sdf::smoothstep(extent * 1.2f, extent * 2.8f, tag.s);
        return p + (up * 0.0055f + forward * 0.001f) * (upper * reach * half * (1.0f - std::pow(std::abs(xn), 4.0f)));
    }
    // Jaw forward and sideways shapes translate by the jaw weight rather than rotating about the
    // hinge.
    if (is("jawForward"))
        return p + forward * (0.007f * jawWeight(tag, p));
    if (is("jawLeft") || is("jawRight"))
        return p + side * ((is("jawLeft") ? 0.008f : -0.008f) * jawWeight(tag, p));
    if (is("cheekPuff")) {
        const float cheeks = gauss(p, m_cheek[0], 0.032f) + gauss(p, m_cheek[1], 0.032f);
        // The pocket is excluded from the puff, so only the outer cheeks swell.
        return p + normal * (0.010f * cheeks * (pocket ? 0.0f : 1.0f)) + forward * (0.0015f * lips);
    }
    const auto underEye = [&](bool right) { return m_underEye[right ? 1 : 0]; };
    if (is("cheekSquintLeft") || is("cheekSquintRight")) {
        const bool right = is("cheekSquintRight");
        return p + gauss(p, underEye(right), 0.020f) * (up * 0.004f + normal * 0.0015f);
    }
    if (is("eyeSquintLeft") || is("eyeSquintRight"))
        return p + up * (0.002f * gauss(p, underEye(is("eyeSquintRight")), 0.018f));
    if (is("noseSneerLeft") || is("noseSneerRight")) {
        const int k = is("noseSneerRight") ? 1 : 0;
        // Lifts the nose wing and pulls the inner brow end down slightly.
        return p + gauss(p, m_noseWing[k], 0.013f) * (up * 0.0055f - forward * 0.001f)
            - up * (0.0015f * gauss(p, m_brow[k][0], 0.015f));
    }
    const auto browBand = [&](bool right) {
        const glm::vec3 middle = m_brow[right ? 1 : 0][1];
        const glm::vec3 d = p - middle;
        // Anisotropic falloff around the middle brow point, wider in x (0.030) than in height
        // (0.016).
        return std::exp(-(d.x * d.x) / (0.030f * 0.030f) - (d.y * d.y) / (0.016f * 0.016f) - (d.z * d.z) / (0.02f * 0.02f));
    };
    if (is("browDownLeft") || is("browDownRight")) {
        const bool right = is("browDownRight");
        // Down all along, and down and in most at the inner end: a frown.
        const float inner = gauss(p, m_brow[right ? 1 : 0][0], 0.016f);
        return p - up * (0.003f * browBand(right)) + (-up * 0.0055f + side * (right ? 0.003f : -0.003f)) * inner;
    }
    if (is("browInnerUp"))
        return p + (up * 0.0120f + forward * 0.0008f)
            * (gauss(p, m_brow[0][0], 0.017f) + gauss(p, m_brow[1][0], 0.017f));
    if (is("browOuterUpLeft") || is("browOuterUpRight"))
        return p + up * (0.0090f * gauss(p, m_brow[is("browOuterUpRight") ? 1 : 0][2], 0.019f));
    // Only lifts the brow skin. The lids of this shape move through lidMargin.
    if (is("eyeWideLeft") || is("eyeWideRight"))
        return p + up * (0.002f * browBand(is("eyeWideRight")));
    return p;
}

MeshData HeadBuilder::build() const
{
    MeshData mesh;
    mesh.name = "Wolf3D_Head";
    // Three parts are created here (Skin, MouthInside, Lashes), so they fit the reserved capacity.
    mesh.parts.reserve(4); // part references stay valid while parts are added
    std::vector<Tag> tags;
    std::vector<std::uint32_t> welds;
    // Keeps positions, uvs, tags and welds parallel. A weld of UINT32_MAX makes the vertex its own
    // original.
    const auto addVertex = [&](glm::vec3 p, glm::vec2 uv, const Tag &tag, std::uint32_t weld) {
        const auto index = std::uint32_t(mesh.positions.size());
        mesh.positions.push_back(p);
        mesh.uvs.push_back(uv);
        tags.push_back(tag);
        welds.push_back(weld == UINT32_MAX ? index : weld);
        return index;
    };

    // The face grid: rings around the mouth, each with one extra column
    // that repeats the first (the texture seam).
    const std::vector<float> rings = faceRings();
    std::vector<std::vector<std::uint32_t>> face(rings.size());
    for (std::size_t i = 0; i < rings.size(); ++i) {
        for (int j = 0; j <= columns; ++j) {
            const float phi = 2.0f * pi * float(j) / float(columns);
            Tag tag;
            tag.s = rings[i];
            // The seam copy stores phi = 0 so that the weights treat it as column 0, while its
            // texture coordinate uses phi = 2*pi to reach u = 1.
            tag.phi = j == columns ? 0.0f : phi;
            const std::uint32_t weld = j == columns ? face[i][0] : UINT32_MAX;
            face[i].push_back(addVertex(facePoint(tag.s, tag.phi), faceUv(tag.s, phi), tag, weld));
        }
    }
    Tag backTag;
    backTag.s = pi;
    // The back pole: at s = pi the direction is -mouthAxis, whatever phi is.
    const std::uint32_t back = addVertex(facePoint(pi, 0.0f), faceUv(pi, 0.0f), backTag, UINT32_MAX);

    // The pocket behind the lips.
    std::vector<std::vector<std::uint32_t>> inner(pocket.size());
    for (std::size_t k = 0; k < pocket.size(); ++k) {
        for (int j = 0; j <= columns; ++j) {
            const float phi = 2.0f * pi * float(j) / float(columns);
            // Each pocket ring follows the rest positions of face ring 0. It is pushed back by the
            // ring depth, its sideways offset is scaled by widthScale, and it is opened by
            // halfHeight*sin(phi): up above the mouth and down below it.
            const glm::vec3 edge = mesh.positions[face[0][std::size_t(j)]];
            const float x = glm::dot(edge - m_rig.mouthCentre(), m_rig.mouthSide());
            glm::vec3 p = edge + m_rig.mouthSide() * (x * (pocket[k].widthScale - 1.0f)) - m_rig.mouthAxis() * pocket[k].depth
                + m_rig.mouthUp() * (pocket[k].halfHeight * std::sin(phi));
            Tag tag;
            tag.kind = Tag::Kind::Pocket;
            tag.phi = j == columns ? 0.0f : phi;
            tag.ring = int(k) + 1;
            const std::uint32_t weld = j == columns ? inner[k][0] : UINT32_MAX;
            // Pocket vertices sample the v = 0 row of the face texture.
            inner[k].push_back(addVertex(p, faceUv(0.0f, phi), tag, weld));
        }
    }
    Tag bottomTag;
    bottomTag.kind = Tag::Kind::Pocket;
    bottomTag.ring = int(pocket.size()) + 1;
    // phi = 3*pi/2 makes the bottom count fully as lower lip, so it follows the jaw completely.
    // Ring 8 gives it no lip weight.
    bottomTag.phi = 3.0f * pi / 2.0f;
    const std::uint32_t pocketEnd = addVertex(m_rig.mouthCentre() - m_rig.mouthAxis() * pocketBottom, faceUv(0.0f, 0.0f),
                                              bottomTag, UINT32_MAX);

    MeshData::Part &skin = mesh.part("Skin");
    MeshData::Part &mouth = mesh.part("MouthInside");
    // Two triangles per column between rings a and b, using column j + 1, which the seam column
    // supplies for the last quad. Swapping a and b reverses the winding.
    const auto quadStrip = [&](const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b, MeshData::Part &part) {
        for (int j = 0; j < columns; ++j) {
            const std::uint32_t a0 = a[std::size_t(j)], a1 = a[std::size_t(j + 1)];
            const std::uint32_t b0 = b[std::size_t(j)], b1 = b[std::size_t(j + 1)];
            part.indices.insert(part.indices.end(), {a0, a1, b1, a0, b1, b0});
        }
    };
    for (std::size_t i = 0; i + 1 < rings.size(); ++i)
        quadStrip(face[i + 1], face[i], skin);
    // Closes the last face ring to the back pole.
    for (int j = 0; j < columns; ++j)
        skin.indices.insert(skin.indices.end(), {face.back()[std::size_t(j + 1)], face.back()[std::size_t(j)], back});
    // Joins the lip line to the first pocket ring, wrapping the skin into the mouth.
    quadStrip(face[0], inner[0], skin);
    for (std::size_t k = 0; k + 1 < pocket.size(); ++k)
        quadStrip(inner[k], inner[k + 1], k == 0 ? skin : mouth);
    for (int j = 0; j < columns; ++j)
        mouth.indices.insert(mouth.indices.end(), {inner.back()[std::size_t(j)], inner.back()[std::size_t(j + 1)], pocketEnd});

    // Eyelids: an upper and a lower shell for each eye; the rim and the
    // lash line of the upper lids are their own part.
    for (const bool right : {false, true}) {
        for (const bool upper : {true, false}) {
            std::vector<std::vector<std::uint32_t>> grid(lidAcross);
            for (int a = 0; a < lidAcross; ++a) {
                const float u = -lidSpan + 2.0f * lidSpan * float(a) / float(lidAcross - 1);
                for (int b = 0; b < lidThrough; ++b) {
                    const float t = float(b) / float(lidThrough - 1);
                    Tag tag;
                    tag.kind = Tag::Kind::Lid;
                    tag.right = right;
                    tag.upper = upper;
                    tag.u = u;
                    tag.t = t;
                    // Lid texture coordinates span u in [0.5, 0.5625] and v in [0.53, 0.58].
                    const glm::vec2 uv(0.5f + 0.0625f * (0.5f + 0.5f * u / lidSpan), 0.53f + 0.05f * t);
                    grid[std::size_t(a)].push_back(addVertex(lidPoint(right, upper, u, t, openMargin(upper, u)), uv, tag, UINT32_MAX));
                }
            }
            // Wind the triangles so the outer shell faces away from the eye.
            const glm::vec3 probe = mesh.positions[grid[lidAcross / 2][1]];
            const glm::vec3 probeNormal = glm::cross(mesh.positions[grid[lidAcross / 2 + 1][1]] - probe,
                                                     mesh.positions[grid[lidAcross / 2][2]] - probe);
            const bool flip = glm::dot(probeNormal, probe - m_rig.eyeCentre(right)) < 0.0f;
            for (int a = 0; a + 1 < lidAcross; ++a) {
                for (int b = 0; b + 1 < lidThrough; ++b) {
                    const std::uint32_t v00 = grid[std::size_t(a)][std::size_t(b)];
                    const std::uint32_t v10 = grid[std::size_t(a + 1)][std::size_t(b)];
                    const std::uint32_t v01 = grid[std::size_t(a)][std::size_t(b + 1)];
                    const std::uint32_t v11 = grid[std::size_t(a + 1)][std::size_t(b + 1)];
                    const float t = (float(b) + 0.5f) / float(lidThrough - 1);
                    // Cell centres at t = 0.45, 0.55 (rows 4 and 5) pass this test, so the lashes
                    // cover the upper lids from the end of the outer shell through the rim.
                    const bool lash = upper && t > 0.41f && t < 0.64f;
                    MeshData::Part &part = mesh.part(lash ? "Lashes" : "Skin");
                    if (flip)
                        part.indices.insert(part.indices.end(), {v00, v11, v10, v00, v01, v11});
                    else
                        part.indices.insert(part.indices.end(), {v00, v10, v11, v00, v11, v01});
                }
            }
        }
    }

    // Welds make seam copies share one normal, so no shading crease appears along the texture
    // seam.
    mesh.normals = meshNormals(mesh.positions, mesh.parts, welds);

    // Morph targets: every face shape moves the rest vertices.
    for (std::size_t index = 0; index < FaceShapes::names.size(); ++index) {
        std::vector<glm::vec3> moved(mesh.positions.size());
        for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
            const Tag &tag = tags[v];
            if (tag.kind == Tag::Kind::Lid) {
                const float rest = openMargin(tag.upper, tag.u);
                const float margin = lidMargin(int(index), tag.right, tag.upper, tag.u);
                // Lids are rebuilt from their parameters with the new margin rather than
                // displaced. Lids at their rest margin keep the exact rest position.
                moved[v] = margin == rest ? mesh.positions[v] : lidPoint(tag.right, tag.upper, tag.u, tag.t, margin);
            } else {
                moved[v] = deform(int(index), tag, mesh.positions[v]);
            }
        }
        // Seam copies move with their originals.
        for (std::size_t v = 0; v < moved.size(); ++v)
            moved[v] = moved[welds[v]];
        // Targets hold full positions and normals for every vertex, in the order of
        // FaceShapes::names.
        mesh.targetNormals.push_back(meshNormals(moved, mesh.parts, welds));
        mesh.targetPositions.push_back(std::move(moved));
    }
    return mesh;
}
