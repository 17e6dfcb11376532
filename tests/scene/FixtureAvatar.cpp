/*
 * Generates synthetic glTF binary avatars and animation files for scene tests, plus helpers for
 * lights, a camera and a checkerboard backdrop. A fixed humanoid skeleton of named joints with
 * bind positions drives everything. Mesh builds tubes and ellipsoids around it and weights each
 * new vertex to its nearest bones, painted QImage textures and materials dress the parts, Gaussian
 * patches on the head become morph targets, and addClips writes looping and still-pose rotation
 * clips. The skeleton nodes must exist before meshes or clips, because skin joints, vertex joint
 * indices and clip channels all index jointNodes in skeleton order.
 */
#include "FixtureAvatar.h"

#include "GltfFixtureBuilder.h"

#include "scene/Camera.h"
#include "scene/GeometryElement.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {
// ---- skeleton ---------------------------------------------------------------

struct Joint
{
    std::string name;
    // Index of the parent in the skeleton vector, or -1 for the root. A parent is always added
    // before its children, so this index is smaller than the joint's own.
    int parent;
    glm::vec3 world; // bind position
};

std::vector<Joint> buildSkeleton()
{
    std::vector<Joint> joints;
    // Finds the parent by name among the joints added so far; an empty or unknown name leaves -1
    // and makes the joint a root, which only Hips uses.
    const auto add = [&](const std::string &name, const std::string &parent, glm::vec3 world) {
        int parentIndex = -1;
        for (std::size_t i = 0; i < joints.size(); ++i) {
            if (joints[i].name == parent)
                parentIndex = int(i);
        }
        joints.push_back({name, parentIndex, world});
    };
    add("Hips", "", {0, 1.0f, 0});
    add("Spine", "Hips", {0, 1.1f, 0});
    add("Spine1", "Spine", {0, 1.22f, 0});
    add("Spine2", "Spine1", {0, 1.35f, 0});
    add("Neck", "Spine2", {0, 1.50f, 0});
    add("Head", "Neck", {0, 1.59f, 0});
    add("HeadTop_End", "Head", {0, 1.81f, 0});
    add("LeftEye", "Head", {0.033f, 1.706f, 0.098f});
    add("RightEye", "Head", {-0.033f, 1.706f, 0.098f});
    // Side 1 builds the Left chain on +X and side -1 mirrors it as Right on -X, so mirrored joints
    // differ only in the sign of x.
    for (const int side : {1, -1}) {
        const std::string s = side > 0 ? "Left" : "Right";
        const auto x = float(side);
        // Shared direction of the upper arm, forearm and hand, about 35° out from straight down
        // (atan of 0.574/0.819); the T-Pose clip's 0.96 rad (about 55°) brings the arm level.
        const glm::vec3 down = glm::normalize(glm::vec3(0.574f * x, -0.819f, 0.0f)); // A-pose arms
        const glm::vec3 shoulder(0.05f * x, 1.45f, 0.0f);
        const glm::vec3 arm(0.17f * x, 1.44f, 0.0f);
        // Forearm and hand sit 0.27 and then a further 0.25 along that direction, so the hand is
        // 0.52 from the arm joint.
        const glm::vec3 foreArm = arm + 0.27f * down;
        const glm::vec3 hand = foreArm + 0.25f * down;
        add(s + "Shoulder", "Spine2", shoulder);
        add(s + "Arm", s + "Shoulder", arm);
        add(s + "ForeArm", s + "Arm", foreArm);
        add(s + "Hand", s + "ForeArm", hand);
        const std::array<std::pair<const char *, float>, 5> fingers = {
            {{"Thumb", 0.03f}, {"Index", 0.022f}, {"Middle", 0.006f}, {"Ring", -0.01f}, {"Pinky", -0.025f}}};
        for (const auto &[finger, spread] : fingers) {
            const bool thumb = std::string(finger) == "Thumb";
            // Non-thumb fingers start 0.085 past the hand along the arm direction and fan out
            // along Z by their spread; the thumb starts closer, at 0.03.
            glm::vec3 at = hand + (thumb ? 0.03f : 0.085f) * down + glm::vec3(0, 0, spread);
            // Thumb joints step 0.022 along a direction bent toward +Z; the other fingers step
            // 0.024 straight along the arm.
            const glm::vec3 step = thumb ? glm::normalize(down + glm::vec3(0, 0, 0.8f)) * 0.022f : down * 0.024f;
            std::string parent = s + "Hand";
            // Four joints per finger, e.g. LeftHandIndex1 to LeftHandIndex4, each parented to the
            // previous one; the fourth is a leaf that only ends the third bone.
            for (int k = 1; k <= 4; ++k) {
                const std::string name = s + "Hand" + finger + std::to_string(k);
                add(name, parent, at);
                parent = name;
                at += step;
            }
        }
        // Legs hang straight down at x = ±0.09: UpLeg under Hips, then the knee, ankle, toe base
        // and toe end.
        const glm::vec3 upLeg(0.09f * x, 0.95f, 0.0f);
        add(s + "UpLeg", "Hips", upLeg);
        add(s + "Leg", s + "UpLeg", {0.09f * x, 0.52f, 0.0f});
        add(s + "Foot", s + "Leg", {0.09f * x, 0.09f, -0.01f});
        add(s + "ToeBase", s + "Foot", {0.09f * x, 0.025f, 0.11f});
        add(s + "Toe_End", s + "ToeBase", {0.09f * x, 0.025f, 0.19f});
    }
    return joints;
}

const std::vector<Joint> &skeleton()
{
    // Built once on first use and shared by every caller, so joint indices stay the same for the
    // whole run.
    static const std::vector<Joint> joints = buildSkeleton();
    return joints;
}

// Linear search by exact name; returns -1 when no joint matches.
int jointIndex(const std::string &name)
{
    const auto &joints = skeleton();
    for (std::size_t i = 0; i < joints.size(); ++i) {
        if (joints[i].name == name)
            return int(i);
    }
    return -1;
}

// The bone of joint j runs from it to its first child (a point at a leaf).
std::pair<glm::vec3, glm::vec3> boneSegment(int j)
{
    const auto &joints = skeleton();
    // Scans in skeleton order, so the first child wins. Head's bone ends at HeadTop_End, which is
    // added before the eyes, and each Hand's bone ends at its thumb's first joint.
    for (const Joint &other : joints) {
        if (other.parent == j)
            return {joints[std::size_t(j)].world, other.world};
    }
    // A leaf joint yields a zero-length segment at its own position.
    return {joints[std::size_t(j)].world, joints[std::size_t(j)].world};
}

float distanceToSegment(const glm::vec3 &p, const std::pair<glm::vec3, glm::vec3> &s)
{
    const glm::vec3 d = s.second - s.first;
    const float len2 = glm::dot(d, d);
    // Projects p onto the segment and clamps the parameter to [0, 1]. E.g. segment (0,0,0)–(0,1,0)
    // with p = (1,2,0) gives t = 2, clamped to 1, so the distance is 1. A zero-length segment
    // falls back to the distance from its start.
    const float t = len2 > 0.0f ? std::clamp(glm::dot(p - s.first, d) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::distance(p, s.first + t * d);
}

// ---- meshes -----------------------------------------------------------------

struct Mesh
{
    // Several shapes accumulate into one vertex and index list; each add call appends its geometry
    // and then skins only the vertices that have no weights yet.
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    // Four skeleton indices per vertex. These match skin.joints in writeAvatar, because that list
    // is jointNodes in skeleton order.
    std::vector<glm::u16vec4> joints;
    // Per-vertex weights that sum to 1 over the slots in use.
    std::vector<glm::vec4> weights;
    std::vector<std::uint32_t> indices;

    // Skin weights from the distance to the candidate bones: the nearest four,
    // falling off with the fourth power of the distance.
    void skinTo(const std::vector<int> &bones)
    {
        // One segment per candidate bone, in the order of `bones`.
        std::vector<std::pair<glm::vec3, glm::vec3>> segments;
        for (int bone : bones)
            segments.push_back(boneSegment(bone));
        // Grows the skin arrays to cover the vertices appended since the last call; earlier
        // entries are kept.
        joints.resize(positions.size());
        weights.resize(positions.size());
        for (std::size_t v = 0; v < positions.size(); ++v) {
            if (weights[v] != glm::vec4(0.0f))
                continue; // skinned by an earlier part
            std::vector<std::pair<float, int>> ranked;
            for (std::size_t b = 0; b < bones.size(); ++b) {
                // Adding 0.01 keeps a vertex lying on a bone from dividing by zero and caps the
                // raw weight at 1e8. E.g. distances 0.02 and 0.04 give 1/0.03⁴ ≈ 1.23e6 and
                // 1/0.05⁴ = 1.6e5, which normalise to about 0.885 and 0.115.
                const float d = distanceToSegment(positions[v], segments[b]) + 0.01f;
                ranked.emplace_back(1.0f / (d * d * d * d), bones[b]);
            }
            // Sorts by descending raw weight so the nearest bones come first; ties put the larger
            // joint index first.
            std::sort(ranked.begin(), ranked.end(), std::greater<>());
            // JOINTS_0 and WEIGHTS_0 hold at most four influences; with fewer candidates, only
            // that many slots are written.
            ranked.resize(std::min<std::size_t>(4, ranked.size()));
            float total = 0.0f;
            for (const auto &r : ranked)
                total += r.first;
            for (std::size_t k = 0; k < ranked.size(); ++k) {
                joints[v][int(k)] = std::uint16_t(ranked[k].second);
                // Dividing by the total of the kept influences makes the weights sum to 1.
                weights[v][int(k)] = ranked[k].first / total;
            }
        }
    }

    // A tube along a path of points with elliptic cross-sections (rx across,
    // rz front to back), closed by half-ellipsoid caps.
    void addTube(const std::vector<glm::vec3> &path, const std::vector<glm::vec2> &radii, int segments,
                 int ringsPerSpan, const std::vector<int> &bones)
    {
        // One elliptic cross-section: its centre, its two radii, and the axis it faces, which
        // fixes its local frame.
        struct Ring
        {
            glm::vec3 center;
            glm::vec2 radius;
            glm::vec3 dir;
        };
        std::vector<Ring> rings;
        // Four rings per cap, placed on a quarter ellipse: at step c the radius is scaled by
        // cos(phi) and the centre is pushed out by the smaller radius times sin(phi).
        const int capRings = 4;
        // Needs at least two path points, and one radius pair per point.
        const glm::vec3 firstDir = glm::normalize(path[1] - path[0]);
        const glm::vec3 lastDir = glm::normalize(path.back() - path[path.size() - 2]);
        // The start cap runs from c = 4 (phi = π/2: zero radius, one smaller radius before
        // path[0]) down to c = 1, so the rings come in order along the tube.
        for (int c = capRings; c >= 1; --c) {
            const float phi = float(c) / float(capRings) * glm::half_pi<float>();
            rings.push_back({path[0] - firstDir * (std::min(radii[0].x, radii[0].y) * std::sin(phi)),
                             radii[0] * std::cos(phi), firstDir});
        }
        // Each span adds ringsPerSpan rings, starting at its first point but not its last, so no
        // ring is doubled where spans meet. The final point gets the single ring pushed after the
        // loop.
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            const glm::vec3 dir = glm::normalize(path[i + 1] - path[i]);
            for (int r = 0; r < ringsPerSpan; ++r) {
                const float t = float(r) / float(ringsPerSpan);
                rings.push_back({glm::mix(path[i], path[i + 1], t), glm::mix(radii[i], radii[i + 1], t), dir});
            }
        }
        rings.push_back({path.back(), radii.back(), lastDir});
        // The end cap mirrors the start cap, out to a zero-radius point. E.g. a two-point path
        // with ringsPerSpan 6 has 4 + 6 + 1 + 4 = 15 rings.
        for (int c = 1; c <= capRings; ++c) {
            const float phi = float(c) / float(capRings) * glm::half_pi<float>();
            rings.push_back({path.back() + lastDir * (std::min(radii.back().x, radii.back().y) * std::sin(phi)),
                             radii.back() * std::cos(phi), lastDir});
        }
        const auto base = std::uint32_t(positions.size());
        // Each ring has segments + 1 vertices. The last repeats the first position, so u can reach
        // 1 at the seam without wrapping.
        const auto stride = std::uint32_t(segments + 1);
        for (std::size_t r = 0; r < rings.size(); ++r) {
            const Ring &ring = rings[r];
            // The reference axis is Z unless the ring faces nearly along Z, where the cross
            // product would vanish. For a vertical tube, side is +X and front is +Z, so radius.x
            // spans left to right and radius.y front to back.
            const glm::vec3 reference = std::abs(ring.dir.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
            const glm::vec3 side = glm::normalize(glm::cross(ring.dir, reference));
            const glm::vec3 front = glm::normalize(glm::cross(side, ring.dir));
            for (int s = 0; s <= segments; ++s) {
                const float a = float(s) / float(segments) * glm::two_pi<float>();
                positions.push_back(ring.center + side * (ring.radius.x * std::cos(a))
                                    + front * (ring.radius.y * std::sin(a)));
                // u goes around the ring and v along the tube, from 0 at the start pole to 1 at
                // the end pole.
                uvs.emplace_back(float(s) / float(segments), float(r) / float(rings.size() - 1));
            }
        }
        // Each quad between rings r and r + 1 is split into the triangles (a, b, a+1) and (a+1, b,
        // b+1). Indices are offset by base, so geometry already in the mesh is left untouched.
        for (std::uint32_t r = 0; r + 1 < rings.size(); ++r) {
            for (std::uint32_t s = 0; s < std::uint32_t(segments); ++s) {
                const std::uint32_t a = base + r * stride + s;
                const std::uint32_t b = a + stride;
                indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
            }
        }
        // Skins every vertex that has no weights, which are exactly the ones just added.
        skinTo(bones);
    }

    // An ellipsoid whose texture's u = 0.5 faces +Z; keep(n) picks the faces
    // to build by the unit direction of their first vertex.
    void addEllipsoid(const glm::vec3 &center, const glm::vec3 &radii, int segments, int rings,
                      const std::vector<int> &bones, const std::function<bool(const glm::vec3 &)> &keep = {})
    {
        const auto base = std::uint32_t(positions.size());
        for (int r = 0; r <= rings; ++r) {
            const float v = float(r) / float(rings);
            const float theta = v * glm::pi<float>();
            for (int s = 0; s <= segments; ++s) {
                const float u = float(s) / float(segments);
                const float phi = (u - 0.5f) * glm::two_pi<float>();
                // Unit direction with theta measured from +Y (v = 0 is the top pole) and phi
                // around Y. So u = 0.5 gives phi = 0 and faces +Z; uvOf inverts this mapping for
                // painting.
                const glm::vec3 n(std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi));
                // Component-wise scaling turns the unit sphere into the ellipsoid.
                positions.push_back(center + n * radii);
                uvs.emplace_back(u, v);
            }
        }
        const auto stride = std::uint32_t(segments + 1);
        for (int r = 0; r < rings; ++r) {
            for (int s = 0; s < segments; ++s) {
                const std::uint32_t a = base + std::uint32_t(r) * stride + std::uint32_t(s);
                const std::uint32_t b = a + stride;
                // Dividing by the radii and normalising recovers the unit direction of the quad's
                // first vertex. Faces that keep rejects are dropped, but their vertices stay in
                // the buffers and are still skinned.
                if (keep && !keep(glm::normalize((positions[a] - center) / radii)))
                    continue;
                indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
            }
        }
        skinTo(bones);
    }

    // Copies positions and indices into a GeometryElement only to use its smooth-normal routine,
    // so it must run after every add call on this mesh.
    void computeNormals()
    {
        GeometryElement element;
        element.positions = positions;
        element.indices = indices;
        element.computeSmoothNormals();
        normals = std::move(element.normals);
    }
};

// Turns joint names into skeleton indices for the add calls; an unknown name yields -1.
std::vector<int> bonesNamed(std::initializer_list<const char *> names)
{
    std::vector<int> bones;
    for (const char *name : names)
        bones.push_back(jointIndex(name));
    return bones;
}

// Scales a full-detail count by detail, never below 6. E.g. detail 0.5 gives 12 of 24, while 6 ×
// 0.5 = 3 is raised to 6.
int count(float detail, int full)
{
    return std::max(6, int(std::round(float(full) * detail)));
}

// ---- head blend shapes ------------------------------------------------------

const glm::vec3 headCenter(0.0f, 1.69f, 0.01f);
// Shared by the head mesh, the hair shell and the head Part's shape centre, so the shapes'
// directions are measured on the same ellipsoid the vertices were built on.
const glm::vec3 headRadii(0.095f, 0.12f, 0.105f);

struct Shape
{
    std::string name;
    glm::vec3 at;    // direction from the head centre (+Z = face, +X = the avatar's left)
    float reach;     // radius of the affected patch, in unit-sphere units
    glm::vec3 delta; // displacement at the patch centre, metres
};

std::vector<Shape> headShapes()
{
    // Anchor directions on the unit head sphere, not yet normalised; shapeDeltas normalises each
    // one before comparing. Mirrored pairs differ only in the sign of x.
    const glm::vec3 eyeL(0.35f, 0.15f, 0.92f);
    const glm::vec3 eyeR(-0.35f, 0.15f, 0.92f);
    const glm::vec3 mouth(0.0f, -0.45f, 0.89f);
    const glm::vec3 cornerL(0.3f, -0.45f, 0.85f);
    const glm::vec3 cornerR(-0.3f, -0.45f, 0.85f);
    const glm::vec3 chin(0.0f, -0.78f, 0.62f);
    const glm::vec3 browL(0.33f, 0.42f, 0.85f);
    const glm::vec3 browR(-0.33f, 0.42f, 0.85f);
    // This order becomes the head primitive's target order and the order of arkitBlendShapes,
    // which drops mouthOpen and mouthSmile by name.
    return {
        {"eyeBlinkLeft", eyeL, 0.18f, {0, -0.006f, 0.004f}},
        {"eyeLookDownLeft", eyeL, 0.12f, {0, -0.002f, 0}},
        {"eyeLookInLeft", eyeL, 0.12f, {-0.002f, 0, 0}},
        {"eyeLookOutLeft", eyeL, 0.12f, {0.002f, 0, 0}},
        {"eyeLookUpLeft", eyeL, 0.12f, {0, 0.002f, 0}},
        {"eyeSquintLeft", eyeL, 0.2f, {0, 0.003f, 0.002f}},
        {"eyeWideLeft", eyeL, 0.2f, {0, 0.004f, -0.001f}},
        {"eyeBlinkRight", eyeR, 0.18f, {0, -0.006f, 0.004f}},
        {"eyeLookDownRight", eyeR, 0.12f, {0, -0.002f, 0}},
        {"eyeLookInRight", eyeR, 0.12f, {0.002f, 0, 0}},
        {"eyeLookOutRight", eyeR, 0.12f, {-0.002f, 0, 0}},
        {"eyeLookUpRight", eyeR, 0.12f, {0, 0.002f, 0}},
        {"eyeSquintRight", eyeR, 0.2f, {0, 0.003f, 0.002f}},
        {"eyeWideRight", eyeR, 0.2f, {0, 0.004f, -0.001f}},
        {"jawForward", chin, 0.5f, {0, 0, 0.008f}},
        {"jawLeft", chin, 0.5f, {0.008f, 0, 0}},
        {"jawRight", chin, 0.5f, {-0.008f, 0, 0}},
        {"jawOpen", chin, 0.55f, {0, -0.028f, -0.004f}},
        {"mouthClose", mouth, 0.25f, {0, 0.004f, 0}},
        {"mouthFunnel", mouth, 0.25f, {0, 0, 0.008f}},
        {"mouthPucker", mouth, 0.25f, {0, 0, 0.01f}},
        {"mouthLeft", mouth, 0.35f, {0.008f, 0, 0}},
        {"mouthRight", mouth, 0.35f, {-0.008f, 0, 0}},
        {"mouthSmileLeft", cornerL, 0.22f, {0.006f, 0.01f, -0.002f}},
        {"mouthSmileRight", cornerR, 0.22f, {-0.006f, 0.01f, -0.002f}},
        {"mouthFrownLeft", cornerL, 0.22f, {0, -0.008f, 0}},
        {"mouthFrownRight", cornerR, 0.22f, {0, -0.008f, 0}},
        {"mouthDimpleLeft", cornerL, 0.2f, {0.004f, 0, -0.003f}},
        {"mouthDimpleRight", cornerR, 0.2f, {-0.004f, 0, -0.003f}},
        {"mouthStretchLeft", cornerL, 0.22f, {0.007f, -0.003f, 0}},
        {"mouthStretchRight", cornerR, 0.22f, {-0.007f, -0.003f, 0}},
        {"mouthRollLower", mouth + glm::vec3(0, -0.08f, 0), 0.18f, {0, 0.002f, -0.004f}},
        {"mouthRollUpper", mouth + glm::vec3(0, 0.08f, 0), 0.18f, {0, -0.002f, -0.004f}},
        {"mouthShrugLower", mouth + glm::vec3(0, -0.1f, 0), 0.2f, {0, 0.004f, 0.002f}},
        {"mouthShrugUpper", mouth + glm::vec3(0, 0.1f, 0), 0.2f, {0, 0.003f, 0.002f}},
        {"mouthPressLeft", cornerL, 0.18f, {0, 0, -0.003f}},
        {"mouthPressRight", cornerR, 0.18f, {0, 0, -0.003f}},
        {"mouthLowerDownLeft", mouth + glm::vec3(0.12f, -0.08f, 0), 0.18f, {0, -0.006f, 0}},
        {"mouthLowerDownRight", mouth + glm::vec3(-0.12f, -0.08f, 0), 0.18f, {0, -0.006f, 0}},
        {"mouthUpperUpLeft", mouth + glm::vec3(0.12f, 0.08f, 0), 0.18f, {0, 0.005f, 0}},
        {"mouthUpperUpRight", mouth + glm::vec3(-0.12f, 0.08f, 0), 0.18f, {0, 0.005f, 0}},
        {"browDownLeft", browL, 0.25f, {0, -0.006f, 0}},
        {"browDownRight", browR, 0.25f, {0, -0.006f, 0}},
        {"browInnerUp", glm::vec3(0, 0.42f, 0.9f), 0.3f, {0, 0.007f, 0}},
        {"browOuterUpLeft", browL + glm::vec3(0.15f, 0, 0), 0.22f, {0, 0.007f, 0}},
        {"browOuterUpRight", browR + glm::vec3(-0.15f, 0, 0), 0.22f, {0, 0.007f, 0}},
        {"cheekPuff", glm::vec3(0, -0.3f, 0.9f), 0.6f, {0, 0, 0.008f}},
        {"cheekSquintLeft", glm::vec3(0.5f, -0.1f, 0.8f), 0.22f, {0, 0.004f, 0}},
        {"cheekSquintRight", glm::vec3(-0.5f, -0.1f, 0.8f), 0.22f, {0, 0.004f, 0}},
        {"noseSneerLeft", glm::vec3(0.12f, -0.05f, 0.99f), 0.15f, {0, 0.004f, 0}},
        {"noseSneerRight", glm::vec3(-0.12f, -0.05f, 0.99f), 0.15f, {0, 0.004f, 0}},
        {"tongueOut", mouth, 0.12f, {0, -0.002f, 0.006f}},
        {"mouthOpen", chin, 0.5f, {0, -0.02f, -0.003f}},
        {"mouthSmile", mouth, 0.4f, {0, 0.006f, -0.001f}},
    };
}

// ---- textures ---------------------------------------------------------------

struct Noise
{
    // Fixed seed, so every Noise, and every texture built from one, is the same on every run.
    std::uint32_t state = 12345;
    float next()
    {
        // 32-bit linear congruential step; the unsigned arithmetic wraps modulo 2^32.
        state = state * 1664525u + 1013904223u;
        // Keeps the top 24 bits, giving a value in [0, 1) that a float holds exactly.
        return float(state >> 8) / float(1u << 24);
    }
};

QImage flatTexture(int size, QColor color, float grain)
{
    // Format_RGBA8888 stores bytes as R, G, B, A in memory, which the per-byte writes below rely
    // on.
    QImage image(size, size, QImage::Format_RGBA8888);
    Noise noise;
    for (int y = 0; y < size; ++y) {
        auto *row = reinterpret_cast<std::uint8_t *>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            // Multiplicative grain around 1: grain 0.05 scales each channel by a factor in [0.975,
            // 1.025), and the clamp keeps the result within a byte.
            const float g = 1.0f + grain * (noise.next() - 0.5f);
            row[x * 4 + 0] = std::uint8_t(std::clamp(float(color.red()) * g, 0.0f, 255.0f));
            row[x * 4 + 1] = std::uint8_t(std::clamp(float(color.green()) * g, 0.0f, 255.0f));
            row[x * 4 + 2] = std::uint8_t(std::clamp(float(color.blue()) * g, 0.0f, 255.0f));
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

QPointF uvOf(const glm::vec3 &direction, int size)
{
    const glm::vec3 n = glm::normalize(direction);
    // Inverts addEllipsoid's mapping. +Z gives atan2(0, 1) = 0, so u = 0.5, and y = 0 gives v =
    // 0.5: the image centre. The result is in pixels, not in 0–1.
    const float u = std::atan2(n.x, n.z) / glm::two_pi<float>() + 0.5f;
    const float v = std::acos(std::clamp(n.y, -1.0f, 1.0f)) / glm::pi<float>();
    return {double(u * float(size)), double(v * float(size))};
}

QImage faceTexture(int size)
{
    QImage image = flatTexture(size, QColor(226, 178, 150), 0.05f);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scales the painted sizes so that a 256 px texture is the reference.
    const double s = size / 256.0;
    // Lips, brows, a blush on the cheeks.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(176, 82, 86));
    // Uses the same direction as the mouth anchor in headShapes, so the lips sit where the mouth
    // shapes move the surface.
    const QPointF mouth = uvOf({0.0f, -0.45f, 0.89f}, size);
    p.drawEllipse(mouth, 11 * s, 4 * s);
    p.setBrush(QColor(214, 140, 130, 110));
    for (const float x : {0.5f, -0.5f})
        p.drawEllipse(uvOf({x, -0.15f, 0.8f}, size), 9 * s, 6 * s);
    p.setPen(QPen(QColor(72, 48, 36), 2.6 * s, Qt::SolidLine, Qt::RoundCap));
    for (const float x : {1.0f, -1.0f}) {
        QPainterPath brow;
        brow.moveTo(uvOf({0.14f * x, 0.4f, 0.9f}, size));
        brow.quadTo(uvOf({0.32f * x, 0.48f, 0.85f}, size), uvOf({0.52f * x, 0.38f, 0.78f}, size));
        // With no brush, the path is only stroked, not filled between its ends.
        p.setBrush(Qt::NoBrush);
        p.drawPath(brow);
    }
    return image;
}

QImage eyeTexture(int size)
{
    QImage image(size, size, QImage::Format_RGBA8888);
    image.fill(QColor(245, 245, 240));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The image centre maps to the +Z pole of the eye ellipsoid (u = v = 0.5), so the iris and
    // pupil face forward.
    const QPointF front(size * 0.5, size * 0.5);
    p.setBrush(QColor(70, 110, 150));
    // u spans 2π but v only π, so 0.11 of the width and 0.2 of the height cover about 0.69 and
    // 0.63 rad, making the iris roughly round on the sphere.
    p.drawEllipse(front, size * 0.11, size * 0.2);
    p.setBrush(QColor(15, 15, 20));
    p.drawEllipse(front, size * 0.05, size * 0.09);
    return image;
}

QImage hairTexture(int size)
{
    // Strands with an alpha that fades at the hairline.
    QImage image(size, size, QImage::Format_RGBA8888);
    Noise noise;
    // One brightness per column makes strands that run the full height of the texture, along v.
    std::vector<float> strand(static_cast<std::size_t>(size));
    for (float &s : strand)
        s = 0.75f + 0.25f * noise.next();
    for (int y = 0; y < size; ++y) {
        auto *row = reinterpret_cast<std::uint8_t *>(image.scanLine(y));
        const float v = (float(y) + 0.5f) / float(size);
        for (int x = 0; x < size; ++x) {
            const float u = (float(x) + 0.5f) / float(size);
            const float theta = v * glm::pi<float>();
            const float phi = (u - 0.5f) * glm::two_pi<float>();
            // Rebuilds the direction each pixel centre lands on, using addEllipsoid's mapping.
            const glm::vec3 n(std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi));
            // Grows toward the top and the back of the head: 1 at the crown, -0.55 at the front of
            // the face.
            const float hairness = n.y + 0.55f * -n.z;
            // Alpha ramps from 0 at hairness 0.12 to full at 0.30. The hair mesh keeps faces down
            // to 0.08, so the texture fades to nothing before the geometry ends.
            const float edge = std::clamp((hairness - 0.12f) / 0.18f, 0.0f, 1.0f);
            const float shade = strand[std::size_t(x)];
            row[x * 4 + 0] = std::uint8_t(92 * shade);
            row[x * 4 + 1] = std::uint8_t(58 * shade);
            row[x * 4 + 2] = std::uint8_t(36 * shade);
            // edge²(3 − 2·edge) is the smoothstep curve; folding in a little of the strand shade
            // keeps the edge uneven.
            row[x * 4 + 3] = std::uint8_t(255.0f * edge * edge * (3 - 2 * edge) * (0.85f + 0.15f * shade));
        }
    }
    return image;
}

QImage stripedTexture(int size, QColor base, QColor stripe)
{
    QImage image = flatTexture(size, base, 0.06f);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(stripe);
    for (int k = 0; k < 8; ++k)
        p.drawRect(QRectF(0, (k + 0.35) * size / 8.0, size, size / 40.0));
    return image;
}

// A weave of bumps as a tangent-space normal map.
QImage weaveNormals(int size)
{
    QImage image(size, size, QImage::Format_RGBA8888);
    for (int y = 0; y < size; ++y) {
        auto *row = reinterpret_cast<std::uint8_t *>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            // 48π across the width is 24 full cosine periods; y is the same.
            const float a = float(x) / float(size) * 48.0f * glm::pi<float>();
            const float b = float(y) / float(size) * 48.0f * glm::pi<float>();
            // Tilts the normal by up to 0.25 against 1 in x and y, then maps each component from
            // [-1, 1] to [0, 255].
            const glm::vec3 n = glm::normalize(glm::vec3(0.25f * std::cos(a), 0.25f * std::cos(b), 1.0f));
            row[x * 4 + 0] = std::uint8_t((n.x * 0.5f + 0.5f) * 255.0f);
            row[x * 4 + 1] = std::uint8_t((n.y * 0.5f + 0.5f) * 255.0f);
            row[x * 4 + 2] = std::uint8_t((n.z * 0.5f + 0.5f) * 255.0f);
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

// glTF metallic-roughness: roughness in green, metalness in blue.
QImage metalRoughness(int size, int roughness, int metalness)
{
    // Red is 0, and grain 0.1 varies roughness by up to ±5%.
    return flatTexture(size, QColor(0, roughness, metalness), 0.1f);
}

// ---- writing ------------------------------------------------------------------

struct Part
{
    std::string name;
    Mesh mesh;
    int material;
    std::vector<Shape> shapes; // morph targets
    // Chooses sparse accessors instead of dense ones for this part's morph-target deltas.
    bool sparse = true;
    glm::vec3 shapeCenter{0.0f}; // what the shapes' directions are measured from
    // Radii of the ellipsoid the shapes are measured on; the defaults matter only for parts that
    // have shapes.
    glm::vec3 shapeRadii{1.0f};
};

// Appends a non-metallic, fairly rough material and returns its index. Callers adjust it through
// model.materials.back() before adding the next one.
int addMaterial(tinygltf::Model &model, const std::string &name, int baseTexture, glm::vec4 factor = glm::vec4(1))
{
    tinygltf::Material material;
    material.name = name;
    // An index of -1 leaves the base colour untextured in tinygltf, so the factor alone sets the
    // colour, as for the teeth.
    material.pbrMetallicRoughness.baseColorTexture.index = baseTexture;
    material.pbrMetallicRoughness.baseColorFactor = {factor.r, factor.g, factor.b, factor.a};
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = 0.8;
    model.materials.push_back(material);
    return int(model.materials.size() - 1);
}

std::vector<glm::vec3> shapeDeltas(const Mesh &mesh, const Shape &shape, const glm::vec3 &center,
                                   const glm::vec3 &radii)
{
    std::vector<glm::vec3> deltas(mesh.positions.size(), glm::vec3(0.0f));
    const glm::vec3 at = glm::normalize(shape.at);
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        // Maps each vertex to its direction on the unit ellipsoid, so the distance to shape.at
        // does not depend on the part's proportions.
        const glm::vec3 n = glm::normalize((mesh.positions[v] - center) / radii);
        // d is the chord distance on the unit sphere in units of reach. At d = 1 the displacement
        // is exp(-2) ≈ 0.135 of delta.
        const float d = glm::distance(n, at) / shape.reach;
        const float f = std::exp(-d * d * 2.0f);
        // Below 1% (d beyond about 1.52) the delta stays exactly zero, which is what lets the
        // sparse accessor list only the vertices near the patch.
        if (f > 0.01f)
            deltas[v] = shape.delta * f;
    }
    return deltas;
}

// One primitive of the part; its morph targets' names go to `names`.
tinygltf::Primitive makePrimitive(GltfFixtureBuilder &builder, Part &part, bool withTargets,
                                  std::vector<tinygltf::Value> &names)
{
    // Normals are computed here, so all of the part's geometry must exist before its primitive is
    // written.
    part.mesh.computeNormals();
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = part.material;
    primitive.attributes["POSITION"] = builder.addVec3(part.mesh.positions, true);
    primitive.attributes["NORMAL"] = builder.addVec3(part.mesh.normals);
    primitive.attributes["TEXCOORD_0"] = builder.addVec2(part.mesh.uvs);
    primitive.attributes["JOINTS_0"] = builder.addJoints(part.mesh.joints);
    primitive.attributes["WEIGHTS_0"] = builder.addVec4(part.mesh.weights);
    primitive.indices = builder.addIndices(part.mesh.indices);
    // Without targets, the part's shapes are ignored entirely.
    if (!withTargets)
        return primitive;
    for (const Shape &shape : part.shapes) {
        const std::vector<glm::vec3> deltas = shapeDeltas(part.mesh, shape, part.shapeCenter, part.shapeRadii);
        int accessor;
        // A sparse accessor stores only the nonzero deltas with their vertex indices, with
        // deltas.size() as the full count.
        if (part.sparse) {
            std::vector<std::uint32_t> indices;
            std::vector<glm::vec3> values;
            for (std::size_t v = 0; v < deltas.size(); ++v) {
                if (deltas[v] != glm::vec3(0.0f)) {
                    indices.push_back(std::uint32_t(v));
                    values.push_back(deltas[v]);
                }
            }
            accessor = builder.addSparseVec3(deltas.size(), indices, values);
        } else {
            accessor = builder.addVec3(deltas, true);
        }
        // Each target moves POSITION only, and `names` gets one entry per target in the same
        // order.
        primitive.targets.push_back({{"POSITION", accessor}});
        names.emplace_back(shape.name);
    }
    return primitive;
}

// A skinned mesh node below `parent` holding the parts as its primitives
// (with their blend shapes when there is one part).
void addMesh(GltfFixtureBuilder &builder, const std::string &name, int parent, int skin, std::vector<Part *> parts)
{
    tinygltf::Model &model = builder.model();
    tinygltf::Mesh mesh;
    mesh.name = name;
    std::vector<tinygltf::Value> names;
    for (Part *part : parts)
        mesh.primitives.push_back(makePrimitive(builder, *part, parts.size() == 1, names));
    // One default weight of 0 per target.
    for (std::size_t i = 0; i < names.size(); ++i)
        mesh.weights.push_back(0.0);
    if (!names.empty()) {
        tinygltf::Value::Object extras;
        // Target names go into the mesh's extras under targetNames, because core glTF has no field
        // for them.
        extras["targetNames"] = tinygltf::Value(names);
        mesh.extras = tinygltf::Value(extras);
    }
    model.meshes.push_back(mesh);
    // The mesh node is a child of the armature and refers to the single skin, so its vertices
    // follow the joints.
    const int node = builder.addNode(name, parent);
    model.nodes[std::size_t(node)].mesh = int(model.meshes.size() - 1);
    model.nodes[std::size_t(node)].skin = skin;
}

// "Armature" (scaled by `scale`) with the joint hierarchy, each joint at
// its bind position; returns the Armature's index and fills the joint node
// indices in skeleton order.
int addSkeleton(GltfFixtureBuilder &builder, std::vector<int> &jointNodes, float scale = 1.0f,
                const std::string &prefix = {})
{
    const int armature = builder.addNode("Armature");
    if (scale != 1.0f)
        builder.model().nodes[std::size_t(armature)].scale = {scale, scale, scale};
    const auto &joints = skeleton();
    for (const Joint &joint : joints) {
        // The root joint hangs from the armature and every other joint from its parent's node,
        // which already exists because parents come before children.
        const int parent = joint.parent < 0 ? armature : jointNodes[std::size_t(joint.parent)];
        const glm::vec3 parentWorld = joint.parent < 0 ? glm::vec3(0.0f) : joints[std::size_t(joint.parent)].world;
        // Each translation is the offset from the parent's bind position divided by scale, which
        // the armature's scale cancels; e.g. with scale 0.01, Hips gets (0, 100, 0) and still
        // lands at height 1. jointNodes must start empty, since its indices are skeleton indices.
        jointNodes.push_back(builder.addNode(prefix + joint.name, parent, (joint.world - parentWorld) / scale));
    }
    return armature;
}

// The clips of writeAnimations on the skeleton's joint nodes.
void addClips(GltfFixtureBuilder &builder, const std::vector<int> &jointNodes, bool withPoseClips)
{
    tinygltf::Model &model = builder.model();
    const float duration = 2.0f;
    // 61 keys over 2 s is one key every 1/30 s; every looping track shares this one time accessor.
    const int keys = 61;
    std::vector<float> times;
    for (int k = 0; k < keys; ++k)
        times.push_back(duration * float(k) / float(keys - 1));
    const int timeAccessor = builder.addFloats(times, TINYGLTF_TYPE_SCALAR);

    // Binds a channel to the node of a named joint through jointNodes.
    const auto track = [&](tinygltf::Animation &animation, int input, int output, const std::string &joint,
                           const char *path) {
        GltfFixtureBuilder::addChannel(animation, jointNodes[std::size_t(jointIndex(joint))], path, input, output);
    };
    // Samples the rotation function at the normalised phase p = t / duration, from 0 to 1.
    const auto rotationTrack = [&](tinygltf::Animation &animation, const std::string &joint,
                                   const std::function<glm::quat(float)> &at) {
        std::vector<glm::quat> values;
        for (float t : times)
            values.push_back(at(t / duration));
        track(animation, timeAccessor, builder.addQuats(values), joint, "rotation");
    };
    const auto around = [](glm::vec3 axis, float radians) { return glm::angleAxis(radians, glm::normalize(axis)); };
    const float tau = glm::two_pi<float>();
    // The hips bob around their rest height, in the armature's units.
    const float hipsHeight = float(model.nodes[std::size_t(jointNodes[std::size_t(jointIndex("Hips"))])].translation[1]);

    tinygltf::Animation idle;
    idle.name = "Idle";
    // Every idle track uses sin(tau·p), which is equal at p = 0 and p = 1, so the clip loops
    // without a jump.
    rotationTrack(idle, "Spine1", [&](float p) { return around({0, 0, 1}, 0.04f * std::sin(tau * p)); });
    rotationTrack(idle, "Head", [&](float p) { return around({0, 1, 0}, 0.12f * std::sin(tau * p)); });
    rotationTrack(idle, "LeftArm", [&](float p) { return around({1, 0, 0}, 0.06f * std::sin(tau * p)); });
    // The two arms swing in opposite directions about X.
    rotationTrack(idle, "RightArm", [&](float p) { return around({1, 0, 0}, -0.06f * std::sin(tau * p)); });
    std::vector<glm::vec3> bob;
    for (float t : times)
        bob.emplace_back(0.0f, hipsHeight * (1.0f + 0.01f * std::sin(2.0f * tau * t / duration)), 0.0f);
    track(idle, timeAccessor, builder.addVec3(bob), "Hips", "translation");
    model.animations.push_back(idle);

    tinygltf::Animation wave;
    wave.name = "Wave";
    // Raise the right arm out and up over the first quarter, wave the
    // forearm, lower it over the last quarter.
    const auto raise = [](float p) { return std::clamp(std::min(p, 1.0f - p) * 4.0f, 0.0f, 1.0f); };
    // At full raise, -1.9 rad about Z is about twice the T-Pose lift, which carries the right arm
    // well above shoulder level.
    rotationTrack(wave, "RightArm", [&](float p) { return around({0, 0, 1}, -1.9f * raise(p)); });
    // The forearm bends by -0.6 rad and waves ±0.45 around that, twice per clip, scaled by raise
    // so it is still at both ends.
    rotationTrack(wave, "RightForeArm", [&](float p) {
        return around({0, 0, 1}, raise(p) * (-0.6f + 0.45f * std::sin(2.0f * tau * p)));
    });
    rotationTrack(wave, "Head", [&](float p) { return around({0, 0, 1}, -0.1f * raise(p)); });
    model.animations.push_back(wave);

    if (!withPoseClips)
        return;
    // Still poses as exporters write them: two equal keys one frame apart.
    const int poseTimes = builder.addFloats({0.0f, 1.0f / 15.0f}, TINYGLTF_TYPE_SCALAR);
    for (const auto &[name, lift] : {std::pair{"T-Pose", 0.96f}, std::pair{"A-Pose", 0.0f}}) {
        tinygltf::Animation pose;
        pose.name = name;
        for (const auto &[joint, sign] : {std::pair{"LeftArm", 1.0f}, std::pair{"RightArm", -1.0f}}) {
            // Both keys hold the same rotation. T-Pose turns each arm 0.96 rad about Z, positive
            // on the left and negative on the right, which levels the 35° A-pose arms; A-Pose uses
            // 0 rad, the bind pose itself.
            const glm::quat q = around({0, 0, 1}, sign * lift);
            track(pose, poseTimes, builder.addQuats({q, q}), joint, "rotation");
        }
        model.animations.push_back(pose);
    }
}
} // namespace

QStringList FixtureAvatar::arkitBlendShapes()
{
    QStringList names;
    for (const Shape &shape : headShapes()) {
        // mouthOpen and mouthSmile are left out; the rest keep headShapes' order.
        if (shape.name != "mouthOpen" && shape.name != "mouthSmile")
            names << QString::fromStdString(shape.name);
    }
    return names;
}

QStringList FixtureAvatar::jointNames()
{
    QStringList names;
    // Names in skeleton order, without any prefix from Options.
    for (const Joint &joint : skeleton())
        names << QString::fromStdString(joint.name);
    return names;
}

FixtureAvatar::Options FixtureAvatar::thirdPartyExport()
{
    Options options;
    // An armature scaled by 0.01 with prefixed joint names, parts merged into two meshes, and
    // clips embedded in the avatar file.
    options.armatureScale = 0.01f;
    options.jointPrefix = QStringLiteral("mixamorig:");
    options.twoMeshes = true;
    options.embeddedClips = true;
    return options;
}

bool FixtureAvatar::writeAvatar(const QString &path, const Options &options)
{
    GltfFixtureBuilder builder;
    tinygltf::Model &model = builder.model();
    std::vector<int> jointNodes;
    const float scale = options.armatureScale;
    const int armature = addSkeleton(builder, jointNodes, scale, options.jointPrefix.toStdString());

    tinygltf::Skin skin;
    skin.name = "Armature";
    // Skin joints follow skeleton order, so the skeleton indices stored in JOINTS_0 address them
    // directly; Hips, the first joint, is the skeleton root.
    skin.joints = jointNodes;
    skin.skeleton = jointNodes[0];
    // The inverse of each joint's world transform at bind: translate(world)
    // under the armature's scale.
    std::vector<glm::mat4> inverseBind;
    for (const Joint &joint : skeleton())
        inverseBind.push_back(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / scale))
                              * glm::translate(glm::mat4(1.0f), -joint.world));
    skin.inverseBindMatrices = builder.addMat4(inverseBind);
    model.skins.push_back(skin);
    // Only one skin is pushed, so its index is 0.
    const int skinIndex = 0;

    const int size = options.textureSize;
    const float detail = options.detail;
    // Opaque textures are stored as JPEG; hair and eyes use PNG, which the hair needs to keep its
    // alpha.
    const int skinTexture = builder.addTexture(flatTexture(size, QColor(226, 178, 150), 0.05f), "jpg");
    const int faceTex = builder.addTexture(faceTexture(size), "jpg");
    const int topTexture = builder.addTexture(stripedTexture(size, QColor(52, 92, 160), QColor(230, 232, 236)), "jpg");
    const int bottomTexture = builder.addTexture(flatTexture(size, QColor(48, 52, 70), 0.2f), "jpg");
    const int shoeTexture = builder.addTexture(flatTexture(size, QColor(236, 236, 232), 0.05f), "jpg");
    const int hairTex = builder.addTexture(hairTexture(size), "png");
    const int eyeTex = builder.addTexture(eyeTexture(size), "png");
    const int weave = builder.addTexture(weaveNormals(size), "png");
    const int fabricMR = builder.addTexture(metalRoughness(size, 220, 0), "png");
    const int shoeMR = builder.addTexture(metalRoughness(size, 110, 0), "png");

    const int skinMaterial = addMaterial(model, "Wolf3D_Body", skinTexture);
    const int headMaterial = addMaterial(model, "Wolf3D_Skin", faceTex);
    const int topMaterial = addMaterial(model, "Wolf3D_Outfit_Top", topTexture);
    // Only the shirt gets the weave normal map. With roughnessFactor 1, the texture's green
    // channel gives the roughness unscaled.
    model.materials.back().normalTexture.index = weave;
    model.materials.back().pbrMetallicRoughness.metallicRoughnessTexture.index = fabricMR;
    model.materials.back().pbrMetallicRoughness.roughnessFactor = 1.0;
    const int bottomMaterial = addMaterial(model, "Wolf3D_Outfit_Bottom", bottomTexture);
    const int shoeMaterial = addMaterial(model, "Wolf3D_Outfit_Footwear", shoeTexture);
    model.materials.back().pbrMetallicRoughness.metallicRoughnessTexture.index = shoeMR;
    model.materials.back().pbrMetallicRoughness.roughnessFactor = 1.0;
    const int hairMaterial = addMaterial(model, "Wolf3D_Hair", hairTex);
    // Alpha blending with both sides drawn lets the faded hairline and the inside of the shell
    // show.
    model.materials.back().alphaMode = "BLEND";
    model.materials.back().doubleSided = true;
    const int eyeMaterial = addMaterial(model, "Wolf3D_Eye", eyeTex);
    const int teethMaterial = addMaterial(model, "Wolf3D_Teeth", -1, glm::vec4(0.92f, 0.9f, 0.86f, 1.0f));

    const int seg = count(detail, 24);
    // seg sets the segments around a tube and rings the rings per path span; both shrink with
    // detail but stay at least 6.
    const int rings = count(detail, 6);
    std::vector<Part> parts;

    // Body: neck, arms, hands and fingers.
    Part body{"Wolf3D_Body", {}, skinMaterial, {}, options.sparseTargets};
    // Shapes are skinned as they are added, so the neck tube's vertices take Spine2, Neck and Head
    // and keep them through later add calls on this mesh.
    body.mesh.addTube({{0, 1.46f, 0}, {0, 1.62f, 0.0f}}, {{0.048f, 0.044f}, {0.045f, 0.042f}}, seg, rings,
                      bonesNamed({"Spine2", "Neck", "Head"}));
    for (const char *s : {"Left", "Right"}) {
        const std::string side = s;
        const auto world = [&](const std::string &name) { return skeleton()[std::size_t(jointIndex(name))].world; };
        // Arm tubes get two rings per span. Each limb is weighted only to its own side's chain,
        // because skinTo ranks just the bones passed to it.
        body.mesh.addTube({world(side + "Arm"), world(side + "ForeArm"), world(side + "Hand")},
                          {{0.042f, 0.042f}, {0.036f, 0.034f}, {0.028f, 0.024f}}, seg, rings * 2,
                          bonesNamed({(side + "Shoulder").c_str(), (side + "Arm").c_str(), (side + "ForeArm").c_str(),
                                      (side + "Hand").c_str()}));
        // A flat tube from the hand to the middle finger's base forms the palm: thin across the
        // arm (0.014) and wide along Z (0.042), the axis the fingers spread on.
        body.mesh.addTube({world(side + "Hand"), world(side + "HandMiddle1")}, {{0.014f, 0.042f}, {0.012f, 0.04f}},
                          seg, rings, bonesNamed({(side + "ForeArm").c_str(), (side + "Hand").c_str()}));
        for (const char *finger : {"Thumb", "Index", "Middle", "Ring", "Pinky"}) {
            const std::string f = side + "Hand" + finger;
            // Finger tubes use a third of the segments and half the rings, with minimums of 6 and
            // 2. They are weighted to the hand and the first three finger joints; the fourth joint
            // only ends the path.
            body.mesh.addTube({world(f + "1"), world(f + "2"), world(f + "3"), world(f + "4")},
                              {{0.0085f, 0.0085f}, {0.008f, 0.008f}, {0.0075f, 0.0075f}, {0.007f, 0.007f}},
                              std::max(6, seg / 3), std::max(2, rings / 2),
                              bonesNamed({(side + "Hand").c_str(), (f + "1").c_str(), (f + "2").c_str(),
                                          (f + "3").c_str()}));
        }
    }
    parts.push_back(std::move(body));

    // Shirt: torso and short sleeves.
    Part top{"Wolf3D_Outfit_Top", {}, topMaterial, {}, options.sparseTargets};
    // The torso tube runs from hip to shoulder height with twice the segments and rings, weighted
    // over the spine, neck and both shoulders.
    top.mesh.addTube({{0, 1.0f, 0}, {0, 1.1f, 0}, {0, 1.25f, 0}, {0, 1.4f, 0}, {0, 1.48f, 0}},
                     {{0.14f, 0.1f}, {0.13f, 0.09f}, {0.145f, 0.1f}, {0.15f, 0.095f}, {0.1f, 0.07f}}, seg * 2,
                     rings * 2, bonesNamed({"Hips", "Spine", "Spine1", "Spine2", "Neck", "LeftShoulder", "RightShoulder"}));
    for (const char *s : {"Left", "Right"}) {
        const std::string side = s;
        const glm::vec3 arm = skeleton()[std::size_t(jointIndex(side + "Arm"))].world;
        const glm::vec3 foreArm = skeleton()[std::size_t(jointIndex(side + "ForeArm"))].world;
        // Moves the sleeve's start 0.05 toward the body so it overlaps the torso.
        const glm::vec3 inward(side == "Left" ? -0.05f : 0.05f, 0.01f, 0.0f);
        // The sleeve reaches 55% of the way down the upper arm.
        top.mesh.addTube({arm + inward, glm::mix(arm, foreArm, 0.55f)}, {{0.06f, 0.06f}, {0.048f, 0.046f}}, seg,
                         rings, bonesNamed({"Spine2", (side + "Shoulder").c_str(), (side + "Arm").c_str()}));
    }
    parts.push_back(std::move(top));

    // Trousers.
    Part bottom{"Wolf3D_Outfit_Bottom", {}, bottomMaterial, {}, options.sparseTargets};
    // An ellipsoid around the hips closes the top of the trousers.
    bottom.mesh.addEllipsoid({0, 0.97f, 0}, {0.15f, 0.12f, 0.1f}, seg, count(detail, 12),
                             bonesNamed({"Hips", "Spine", "LeftUpLeg", "RightUpLeg"}));
    for (const char *s : {"Left", "Right"}) {
        const std::string side = s;
        const auto world = [&](const std::string &name) { return skeleton()[std::size_t(jointIndex(name))].world; };
        // Each leg starts 0.03 above the hip joint and stops 0.06 above the ankle, above the shoe.
        bottom.mesh.addTube({world(side + "UpLeg") + glm::vec3(0, 0.03f, 0), world(side + "Leg"),
                             world(side + "Foot") + glm::vec3(0, 0.06f, 0)},
                            {{0.075f, 0.078f}, {0.055f, 0.058f}, {0.048f, 0.05f}}, seg, rings * 2,
                            bonesNamed({"Hips", (side + "UpLeg").c_str(), (side + "Leg").c_str(),
                                        (side + "Foot").c_str()}));
    }
    parts.push_back(std::move(bottom));

    // Shoes.
    Part shoes{"Wolf3D_Outfit_Footwear", {}, shoeMaterial, {}, options.sparseTargets};
    for (const char *s : {"Left", "Right"}) {
        const std::string side = s;
        const auto world = [&](const std::string &name) { return skeleton()[std::size_t(jointIndex(name))].world; };
        // Each shoe runs from slightly below and behind the ankle to 0.02 short of the toe end.
        shoes.mesh.addTube({world(side + "Foot") + glm::vec3(0, -0.04f, -0.05f), world(side + "ToeBase"),
                            world(side + "Toe_End") + glm::vec3(0, 0, -0.02f)},
                           {{0.045f, 0.05f}, {0.046f, 0.03f}, {0.04f, 0.024f}}, seg, rings,
                           bonesNamed({(side + "Leg").c_str(), (side + "Foot").c_str(), (side + "ToeBase").c_str()}));
    }
    parts.push_back(std::move(shoes));

    // Head with its blend shapes.
    const int headSegments = count(detail, 64);
    const int headRings = count(detail, 48);
    // Only the head carries headShapes, measured from headCenter and headRadii, and it uses the
    // highest counts: 64 by 48 at detail 1.
    Part head{"Wolf3D_Head", {}, headMaterial, headShapes(), options.sparseTargets, headCenter, headRadii};
    head.mesh.addEllipsoid(headCenter, headRadii, headSegments, headRings, bonesNamed({"Head", "Neck"}));
    parts.push_back(std::move(head));

    const glm::vec3 teethCenter(0, 1.638f, 0.088f);
    const glm::vec3 teethRadii(0.026f, 0.008f, 0.01f);
    Part teeth{"Wolf3D_Teeth", {}, teethMaterial, {}, options.sparseTargets, teethCenter, teethRadii};
    teeth.mesh.addEllipsoid(teethCenter, teethRadii, count(detail, 16), count(detail, 8), bonesNamed({"Head"}));
    // Both teeth shapes aim straight down with reach 2, the longest chord on a unit sphere. So
    // every tooth vertex moves by at least exp(-2) of the delta, and the lowest ones move most.
    teeth.shapes = {{"mouthOpen", {0, -1, 0.3f}, 2.0f, {0, -0.012f, 0}}, {"jawOpen", {0, -1, 0.3f}, 2.0f, {0, -0.02f, 0}}};
    parts.push_back(std::move(teeth));

    for (const char *s : {"Left", "Right"}) {
        const std::string side = s;
        const glm::vec3 center = skeleton()[std::size_t(jointIndex(side + "Eye"))].world;
        // Each eye is a small sphere at its eye joint, weighted to that joint and Head, with
        // look-up and look-down shapes centred on its front.
        Part eye{"Eye" + side, {}, eyeMaterial, {}, options.sparseTargets, center, glm::vec3(0.0165f)};
        eye.mesh.addEllipsoid(center, glm::vec3(0.0165f), count(detail, 24), count(detail, 16),
                              bonesNamed({(side + "Eye").c_str(), "Head"}));
        eye.shapes = {{"eyeLookUp" + side, {0, 0, 1}, 0.9f, {0, 0.003f, 0}},
                      {"eyeLookDown" + side, {0, 0, 1}, 0.9f, {0, -0.003f, 0}}};
        parts.push_back(std::move(eye));
    }

    Part hair{"Wolf3D_Hair", {}, hairMaterial, {}, options.sparseTargets};
    // The hair is a shell 8% larger than the head, nudged up and back. It keeps only faces on the
    // top and back, judged by the same hairness measure hairTexture uses, with a lower threshold.
    hair.mesh.addEllipsoid(headCenter + glm::vec3(0, 0.006f, -0.004f), headRadii * 1.08f, headSegments, headRings,
                           bonesNamed({"Head"}),
                           [](const glm::vec3 &n) { return n.y + 0.55f * -n.z > 0.08f; });
    parts.push_back(std::move(hair));

    if (options.twoMeshes) {
        std::vector<Part *> body;
        std::vector<Part *> head;
        for (Part &part : parts)
            (part.name == "Wolf3D_Head" || part.name == "Wolf3D_Teeth" || part.name.rfind("Eye", 0) == 0 ? head : body)
                .push_back(&part);
        addMesh(builder, "Body", armature, skinIndex, body);
        addMesh(builder, "Head", armature, skinIndex, head);
    } else {
        // Otherwise each part becomes its own single-primitive mesh node, the only layout in which
        // parts keep their morph targets.
        for (Part &part : parts)
            addMesh(builder, part.name, armature, skinIndex, {&part});
    }
    if (options.embeddedClips)
        addClips(builder, jointNodes, true);
    return builder.writeGlb(path);
}

bool FixtureAvatar::writeAnimations(const QString &path, bool withPoseClips)
{
    GltfFixtureBuilder builder;
    std::vector<int> jointNodes;
    // Writes only the unscaled, unprefixed skeleton and its clips: no meshes, skin or materials.
    addSkeleton(builder, jointNodes);
    addClips(builder, jointNodes, withPoseClips);
    return builder.writeGlb(path);
}

void FixtureAvatar::addLights(Scene &scene, bool shadows)
{
    const float pi = glm::pi<float>();
    // Three directional lights and one ambient light, each given as colour, intensity and the
    // Euler angles passed to setEulerAngles.
    const std::tuple<Light::Type, glm::vec3, float, glm::vec3> rig[] = {
        {Light::Type::directional, {1.0f, 0.98f, 0.95f}, 600, {-pi / 4, pi / 6, 0}},
        {Light::Type::directional, {0.95f, 0.97f, 1.0f}, 400, {-pi / 6, -pi / 8, 0}},
        {Light::Type::directional, {1.0f, 0.95f, 0.9f}, 700, {-pi / 3, pi, 0}},
        {Light::Type::ambient, {0.98f, 0.98f, 1.0f}, 400, {0, 0, 0}},
    };
    bool key = true;
    for (const auto &[type, color, intensity, euler] : rig) {
        auto node = SceneNode::make();
        auto light = std::make_shared<Light>();
        light->type = type;
        light->color = color;
        light->intensity = intensity;
        // Only the first light in the rig can cast a shadow, and only when shadows is set.
        light->castsShadow = shadows && key;
        light->shadowSampleCount = 8;
        light->shadowRadius = 2.0f;
        light->shadowColor = {0, 0, 0, 0.35f};
        key = false;
        node->setLight(light);
        node->setEulerAngles(euler.x, euler.y, euler.z);
        scene.rootNode()->addChild(node);
    }
}

std::shared_ptr<SceneNode> FixtureAvatar::addCamera(Scene &scene)
{
    auto node = SceneNode::make("rpm_camera");
    node->setCamera(std::make_shared<Camera>());
    scene.rootNode()->addChild(node);
    // Frames the camera around all descendants of the root, or around a default box when there are
    // no bounds.
    Camera::frameOrthographically(*node, scene.rootNode()->descendantsBoundingBox().value_or(BoundingBox{}));
    return node;
}

QImage FixtureAvatar::onCheckerboard(const QImage &image)
{
    QImage board(image.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&board);
    // 16-pixel squares alternate by the parity of (x + y) / 16; squares at the right and bottom
    // edges are clipped to the image.
    for (int y = 0; y < image.height(); y += 16)
        for (int x = 0; x < image.width(); x += 16)
            painter.fillRect(x, y, 16, 16, ((x + y) / 16) % 2 ? QColor(70, 80, 96) : QColor(150, 160, 176));
    // The image is drawn over the board, so its transparent areas show the checker.
    painter.drawImage(0, 0, image);
    // Ends painting before the board is returned.
    painter.end();
    return board;
}
