/*
 * Checks the two built-in avatars, feminine and masculine, as glTF files. The tests cover the
 * armature and bone hierarchy, the skinning of each body part, and the 54 face shapes on every
 * face mesh and what key shapes move. They also cover the figure's size and facing, and its single
 * texture, metadata and thumbnail. Each avatar is loaded once into a static cache shared by all
 * tests, and the parameterised fixture hands each test the file for its parameter. The shape
 * helper gives a face mesh's rest positions and the same positions with one morph target applied
 * at full weight, for vertex-by-vertex comparison.
 */
#include "GltfFile.h"

#include "resources/ResourceBundle.h"
#include "tools/avatargen/FaceShapes.h"

#include <glm/geometric.hpp>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace {
// The face shapes every face mesh carries, in order: the 52 ARKit shapes
// and the avatar service's two extras.
std::vector<std::string> faceShapes()
{
    // Copies the name list from the FaceShapes header in the avatar generator's sources, so the
    // files are held to that same list and order.
    return std::vector<std::string>(FaceShapes::names.begin(), FaceShapes::names.end());
}

// Bone -> its parent, for the joints the application and the animations rely on.
const std::map<std::string, std::string> skeleton{
    {"Hips", "Armature"}, {"Spine", "Hips"}, {"Spine1", "Spine"}, {"Spine2", "Spine1"}, {"Neck", "Spine2"},
    {"Head", "Neck"}, {"LeftEye", "Head"}, {"RightEye", "Head"},
    {"LeftShoulder", "Spine2"}, {"LeftArm", "LeftShoulder"}, {"LeftForeArm", "LeftArm"}, {"LeftHand", "LeftForeArm"},
    {"RightShoulder", "Spine2"}, {"RightArm", "RightShoulder"}, {"RightForeArm", "RightArm"}, {"RightHand", "RightForeArm"},
    {"LeftHandIndex1", "LeftHand"}, {"LeftHandThumb1", "LeftHand"}, {"RightHandIndex1", "RightHand"},
    {"LeftUpLeg", "Hips"}, {"LeftLeg", "LeftUpLeg"}, {"LeftFoot", "LeftLeg"}, {"LeftToeBase", "LeftFoot"},
    {"RightUpLeg", "Hips"}, {"RightLeg", "RightUpLeg"}, {"RightFoot", "RightLeg"}, {"RightToeBase", "RightFoot"}};

// Meshes whose morph targets must match faceShapes name for name and in order.
const std::vector<std::string> faceMeshes{"Wolf3D_Head", "Wolf3D_Teeth", "EyeLeft", "EyeRight"};

QString avatarFile(const QString &name)
{
    return QDir(ResourceBundle::avatarsPath()).filePath(name);
}

// Each avatar is read once for all the tests that look at it.
const GltfFile &avatar(const std::string &name)
{
    // The cache lives for the whole run. operator[] inserts an empty pointer for a new name, and
    // only then is the file read. References stay valid because each GltfFile is heap-owned and
    // never erased, and a failed load stays cached, so every test sees the same failure.
    static std::map<std::string, std::unique_ptr<GltfFile>> files;
    auto &file = files[name];
    if (!file)
        file = std::make_unique<GltfFile>(avatarFile(QString::fromStdString(name) + QStringLiteral(".glb")));
    return *file;
}

glm::vec3 centroid(const std::vector<glm::vec3> &points)
{
    glm::vec3 sum(0.0f);
    for (const glm::vec3 &p : points)
        sum += p;
    // A plain mean of the points. An empty list divides zero by zero and gives NaN components.
    return sum / float(points.size());
}

class AvatarAssetsTest : public testing::TestWithParam<std::string>
{
protected:
    // GetParam is "feminine" or "masculine", the base name of the .glb, .json and .png files.
    const GltfFile &file() const { return avatar(GetParam()); }

    // Rest positions of a face mesh, and the same moved fully by one shape.
    std::pair<std::vector<glm::vec3>, std::vector<glm::vec3>> shape(const std::string &mesh, const std::string &target) const
    {
        const tinygltf::Mesh *m = file().meshOf(mesh);
        EXPECT_NE(m, nullptr);
        std::vector<glm::vec3> rest = file().positions(*m);
        std::vector<glm::vec3> moved = rest;
        const std::vector<glm::vec3> offsets = file().targetOffsets(*m, target);
        EXPECT_EQ(offsets.size(), rest.size()) << target;
        // Offsets are added only up to the shorter of the two lists, so a size mismatch, already
        // reported, leaves the remaining vertices at rest.
        for (std::size_t i = 0; i < std::min(offsets.size(), moved.size()); ++i)
            moved[i] += offsets[i];
        return {rest, moved};
    }
};
} // namespace

TEST_P(AvatarAssetsTest, LoadsWithTheArmatureAndSkeleton)
{
    ASSERT_TRUE(file().loaded()) << file().error();
    const tinygltf::Model &model = file().model();
    const int armature = file().node("Armature");
    // A negative index from node means no node has that name.
    ASSERT_GE(armature, 0);
    ASSERT_EQ(model.scenes.size(), 1u);
    EXPECT_EQ(model.scenes[0].nodes, std::vector<int>{armature});
    // Each mapped bone must exist and have a parent carrying exactly the mapped name. Bones
    // outside the map are not checked here.
    for (const auto &[bone, parent] : skeleton) {
        const int index = file().node(bone);
        ASSERT_GE(index, 0) << bone;
        ASSERT_GE(file().parent(index), 0) << bone;
        EXPECT_EQ(model.nodes[std::size_t(file().parent(index))].name, parent) << bone;
    }
    // Every bone name is unique.
    std::vector<std::string> names = file().nodeNames();
    std::sort(names.begin(), names.end());
    // Sorting brings equal names together, so adjacent_find returns end only when no two of the
    // listed node names are the same.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST_P(AvatarAssetsTest, SkinnedMeshesUseOneSkinWithValidJointsAndWeights)
{
    ASSERT_TRUE(file().loaded());
    const tinygltf::Model &model = file().model();
    for (const std::string name : {"Wolf3D_Body", "Wolf3D_Head", "Wolf3D_Teeth", "EyeLeft", "EyeRight", "Wolf3D_Hair"}) {
        const int index = file().node(name);
        ASSERT_GE(index, 0) << name;
        const tinygltf::Node &node = model.nodes[std::size_t(index)];
        ASSERT_GE(node.mesh, 0) << name;
        ASSERT_GE(node.skin, 0) << name;
        const tinygltf::Skin &skin = model.skins[std::size_t(node.skin)];
        ASSERT_FALSE(skin.joints.empty());
        // A joint passes if it is in the skeleton map or if its name contains Hand or Spine; a
        // finger bone named like LeftHandRing2 therefore passes by its Hand substring.
        for (const int joint : skin.joints)
            EXPECT_TRUE(skeleton.count(model.nodes[std::size_t(joint)].name) || model.nodes[std::size_t(joint)].name.find("Hand") != std::string::npos
                        || model.nodes[std::size_t(joint)].name.find("Spine") != std::string::npos)
                << model.nodes[std::size_t(joint)].name;
        // Each 4x4 inverse bind matrix is read as four vec4s, so a skin with 20 joints must yield
        // 80.
        EXPECT_EQ(file().vec4s(skin.inverseBindMatrices).size(), skin.joints.size() * 4);
        for (const tinygltf::Primitive &primitive : model.meshes[std::size_t(node.mesh)].primitives) {
            // at() throws if a primitive lacks JOINTS_0 or WEIGHTS_0, which fails the test.
            const auto joints = file().joints(primitive.attributes.at("JOINTS_0"));
            const auto weights = file().vec4s(primitive.attributes.at("WEIGHTS_0"));
            ASSERT_EQ(joints.size(), weights.size());
            for (std::size_t v = 0; v < joints.size(); ++v) {
                const glm::vec4 w = weights[v];
                // Each vertex's four weights must be non-negative and sum to 1 within 0.001. Its
                // joint values are indices into skin.joints, not node indices, so they must be
                // below that list's length.
                ASSERT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-3f) << name << " vertex " << v;
                for (int k = 0; k < 4; ++k) {
                    ASSERT_LT(joints[v][std::size_t(k)], int(skin.joints.size()));
                    ASSERT_GE(w[k], 0.0f);
                }
            }
            EXPECT_NE(primitive.attributes.count("NORMAL"), 0u);
            EXPECT_NE(primitive.attributes.count("TEXCOORD_0"), 0u);
            EXPECT_GE(primitive.material, 0);
        }
    }
    // The eyes follow their eye joints, the head its head joint.
    const auto followedJoint = [&](const std::string &mesh) {
        const tinygltf::Node &node = model.nodes[std::size_t(file().node(mesh))];
        // Only the first vertex of the first primitive is looked at. Its first joint index is
        // mapped through the skin's joint list to a node, whose name is returned.
        const int joint = file().joints(model.meshes[std::size_t(node.mesh)].primitives[0].attributes.at("JOINTS_0"))[0][0];
        return model.nodes[std::size_t(model.skins[std::size_t(node.skin)].joints[std::size_t(joint)])].name;
    };
    EXPECT_EQ(followedJoint("EyeLeft"), "LeftEye");
    EXPECT_EQ(followedJoint("EyeRight"), "RightEye");
    EXPECT_EQ(followedJoint("Wolf3D_Head"), "Head");
}

TEST_P(AvatarAssetsTest, FaceMeshesCarryEveryFaceShapeByName)
{
    ASSERT_TRUE(file().loaded());
    // Fixes the list's length and a few positions: 54 names, eyeBlinkLeft first, tongueOut at
    // index 51, and the two extras last.
    ASSERT_EQ(faceShapes().size(), 54u);
    EXPECT_EQ(faceShapes().front(), "eyeBlinkLeft");
    EXPECT_EQ(faceShapes()[51], "tongueOut");
    EXPECT_EQ(faceShapes()[52], "mouthOpen");
    EXPECT_EQ(faceShapes()[53], "mouthSmile");
    for (const std::string &name : faceMeshes) {
        const tinygltf::Mesh *mesh = file().meshOf(name);
        ASSERT_NE(mesh, nullptr) << name;
        // The names must match in order, not just as a set, since a target's index is its identity
        // in the file.
        EXPECT_EQ(file().targetNames(*mesh), faceShapes()) << name;
        for (const tinygltf::Primitive &primitive : mesh->primitives) {
            ASSERT_EQ(primitive.targets.size(), faceShapes().size()) << name;
            // Each target must offset as many positions as the primitive has vertices.
            const std::size_t vertices = file().model().accessors[std::size_t(primitive.attributes.at("POSITION"))].count;
            for (const auto &target : primitive.targets)
                EXPECT_EQ(file().model().accessors[std::size_t(target.at("POSITION"))].count, vertices);
        }
    }
}

TEST_P(AvatarAssetsTest, StandsAboutOnePointEightTallOnTheFloorFacingForward)
{
    ASSERT_TRUE(file().loaded());
    // low starts at the largest float and high at the lowest, so the first position sets both.
    glm::vec3 low(std::numeric_limits<float>::max()), high(std::numeric_limits<float>::lowest());
    for (const tinygltf::Mesh &mesh : file().model().meshes) {
        for (const glm::vec3 &p : file().positions(mesh)) {
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
    }
    // The lowest point must sit within 0.01 of y = 0, the top must lie between 1.72 and 1.86, and
    // the x extremes must mirror each other within 0.01.
    EXPECT_NEAR(low.y, 0.0f, 0.01f);
    EXPECT_GT(high.y, 1.72f);
    EXPECT_LT(high.y, 1.86f);
    EXPECT_NEAR(low.x, -high.x, 0.01f) << "symmetric about x = 0";
    // Face forward: the eyes sit in front of the head's centre, the toes in
    // front of the heels, and the avatar's left eye on +x.
    const auto &nodes = file().model().nodes;
    glm::vec3 head(0.0f);
    // Adds up the translations from Head through each parent to the root, ignoring any rotation or
    // scale on those nodes. A node without three translation values adds nothing.
    for (int n = file().node("Head"); n >= 0; n = file().parent(n)) {
        const auto &t = nodes[std::size_t(n)].translation;
        if (t.size() == 3)
            head += glm::vec3(float(t[0]), float(t[1]), float(t[2]));
    }
    const glm::vec3 leftEye = centroid(file().positions(*file().meshOf("EyeLeft")));
    const glm::vec3 rightEye = centroid(file().positions(*file().meshOf("EyeRight")));
    // +z is forward: the eye centre must be more than 0.05 ahead of the head joint and above it.
    // The left eye must sit at x > 0.02 and the right at x < -0.02.
    EXPECT_GT(leftEye.z, head.z + 0.05f) << "the eyes are in front of the head joint";
    EXPECT_GT(leftEye.y, head.y);
    EXPECT_GT(leftEye.x, 0.02f);
    EXPECT_LT(rightEye.x, -0.02f);
    // Reads LeftToeBase's own translation, which is relative to its parent, the foot.
    EXPECT_GT(nodes[std::size_t(file().node("LeftToeBase"))].translation[2], 0.05) << "toes ahead of the ankle";
}

TEST_P(AvatarAssetsTest, BlinkClosesTheLidOverTheEye)
{
    ASSERT_TRUE(file().loaded());
    const glm::vec3 eye = centroid(file().positions(*file().meshOf("EyeLeft")));
    const auto [rest, moved] = shape("Wolf3D_Head", "eyeBlinkLeft");
    float lowest = 0.0f;
    int movedNearEye = 0, movedElsewhere = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const glm::vec3 delta = moved[i] - rest[i];
        // A vertex moved by less than 1e-5 counts as still. Each moved vertex counts as near the
        // left eye, within 0.03 of its centre, or elsewhere.
        if (glm::length(delta) < 1e-5f)
            continue;
        if (glm::length(rest[i] - eye) < 0.03f)
            ++movedNearEye;
        else
            ++movedElsewhere;
        // lowest starts at 0, so only downward moves lower it, and it must end below -0.012.
        lowest = std::min(lowest, delta.y);
    }
    EXPECT_GT(movedNearEye, 20);
    EXPECT_EQ(movedElsewhere, 0) << "a blink moves only the lids";
    EXPECT_LT(lowest, -0.012f) << "the upper lid comes down over the eye";
    // Closed, the eye's front is covered: some lid vertex sits in front of
    // the eye's centre, level with it.
    bool covered = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const glm::vec3 p = moved[i];
        // The eye counts as covered once some moved vertex lies within 0.003 vertically and 0.004
        // sideways of the eye's centre and more than 0.01 in front of it.
        covered = covered || (std::abs(p.y - eye.y) < 0.003f && std::abs(p.x - eye.x) < 0.004f && p.z > eye.z + 0.01f);
    }
    EXPECT_TRUE(covered);
    // The right eye stays open.
    const glm::vec3 rightEye = centroid(file().positions(*file().meshOf("EyeRight")));
    // No vertex within 0.03 of the right eye's centre may move.
    for (std::size_t i = 0; i < rest.size(); ++i)
        EXPECT_FALSE(glm::length(rest[i] - rightEye) < 0.03f && glm::length(moved[i] - rest[i]) > 1e-5f);
}

TEST_P(AvatarAssetsTest, JawOpenLowersTheChinAndLowerTeeth)
{
    ASSERT_TRUE(file().loaded());
    const glm::vec3 eye = centroid(file().positions(*file().meshOf("EyeLeft")));
    const auto [rest, moved] = shape("Wolf3D_Head", "jawOpen");
    float chinDrop = 0.0f;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const glm::vec3 delta = moved[i] - rest[i];
        // Every vertex above the left eye's centre must stay still. Vertices with a rest z above
        // 0.05, at the front of the face, set chinDrop, the largest downward move, which must
        // exceed 0.02.
        if (rest[i].y > eye.y) {
            EXPECT_LT(glm::length(delta), 1e-5f) << "above the eyes nothing moves";
        }
        if (rest[i].z > 0.05f)
            chinDrop = std::min(chinDrop, delta.y);
    }
    EXPECT_LT(chinDrop, -0.02f);
    const auto [teeth, open] = shape("Wolf3D_Teeth", "jawOpen");
    int lowered = 0, still = 0;
    for (std::size_t i = 0; i < teeth.size(); ++i)
        (open[i].y < teeth[i].y - 0.005f ? lowered : still) += 1;
    EXPECT_GT(lowered, 50) << "the lower teeth and tongue drop";
    EXPECT_GT(still, 50) << "the upper teeth stay";
}

TEST_P(AvatarAssetsTest, MouthShapesMoveTheRightParts)
{
    ASSERT_TRUE(file().loaded());
    const glm::vec3 eye = centroid(file().positions(*file().meshOf("EyeLeft")));
    // A smile on the left lifts the left mouth corner and leaves the right one.
    {
        const auto [rest, moved] = shape("Wolf3D_Head", "mouthSmileLeft");
        float leftLift = 0.0f, rightMove = 0.0f;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // Only vertices more than 0.03 below the eye's centre are considered, split left and
            // right at x = ±0.015. The right side may move at most a fifth of the left corner's
            // lift, so a lift of 0.01 allows 0.002.
            if (rest[i].y > eye.y - 0.03f)
                continue;
            const glm::vec3 delta = moved[i] - rest[i];
            if (rest[i].x > 0.015f)
                leftLift = std::max(leftLift, delta.y);
            if (rest[i].x < -0.015f)
                rightMove = std::max(rightMove, glm::length(delta));
        }
        EXPECT_GT(leftLift, 0.006f);
        EXPECT_LT(rightMove, leftLift * 0.2f);
    }
    // Pucker pushes the lips forward; funnel opens them; cheek puff swells
    // the cheeks outwards; brows go up.
    const auto largest = [&](const std::string &target, glm::vec3 direction) {
        // Returns the largest displacement of any vertex along the given direction, floored at 0,
        // so only movement that way counts.
        const auto [rest, moved] = shape("Wolf3D_Head", target);
        float best = 0.0f;
        for (std::size_t i = 0; i < rest.size(); ++i)
            best = std::max(best, glm::dot(moved[i] - rest[i], direction));
        return best;
    };
    EXPECT_GT(largest("mouthPucker", {0.0f, 0.0f, 1.0f}), 0.006f);
    EXPECT_GT(largest("mouthFunnel", {0.0f, 1.0f, 0.0f}), 0.003f);
    EXPECT_GT(largest("mouthFunnel", {0.0f, -1.0f, 0.0f}), 0.003f);
    // Only +x, the avatar's left side, is measured for the cheek puff.
    EXPECT_GT(largest("cheekPuff", {1.0f, 0.0f, 0.0f}), 0.004f);
    EXPECT_GT(largest("browInnerUp", {0.0f, 1.0f, 0.0f}), 0.005f);
    EXPECT_GT(largest("browDownLeft", {0.0f, -1.0f, 0.0f}), 0.003f);
    // mouthOpen and mouthSmile are the two extra shapes beyond the 52 ARKit ones.
    EXPECT_GT(largest("mouthOpen", {0.0f, -1.0f, 0.0f}), 0.015f);
    EXPECT_GT(largest("mouthSmile", {0.0f, 1.0f, 0.0f}), 0.006f);
    // The tongue comes out past the lips.
    const auto [teeth, out] = shape("Wolf3D_Teeth", "tongueOut");
    float forward = 0.0f;
    // The tongue counts as out if some teeth-mesh vertex moves forward, along +z, by more than
    // 0.02.
    for (std::size_t i = 0; i < teeth.size(); ++i)
        forward = std::max(forward, out[i].z - teeth[i].z);
    EXPECT_GT(forward, 0.02f);
    // Looking up turns the eye: its front moves up.
    const auto [ball, turned] = shape("EyeLeft", "eyeLookUpLeft");
    // front is the eyeball vertex with the largest z. Looking up must raise it by more than 0.003.
    const auto front = std::max_element(ball.begin(), ball.end(), [](glm::vec3 a, glm::vec3 b) { return a.z < b.z; });
    EXPECT_GT(turned[std::size_t(front - ball.begin())].y - front->y, 0.003f);
}

TEST_P(AvatarAssetsTest, HasOneTextureAndItsMetadataAndThumbnail)
{
    ASSERT_TRUE(file().loaded());
    const tinygltf::Model &model = file().model();
    // The avatar needs exactly one image and one texture, the image must be a PNG that decodes,
    // and every material must take its base colour from texture 0.
    EXPECT_EQ(model.images.size(), 1u);
    EXPECT_EQ(model.textures.size(), 1u);
    EXPECT_EQ(model.images[0].mimeType, "image/png");
    EXPECT_GT(model.images[0].width, 0) << "the embedded PNG decodes";
    for (const tinygltf::Material &material : model.materials)
        EXPECT_EQ(material.pbrMetallicRoughness.baseColorTexture.index, 0) << material.name;

    QFile metadata(avatarFile(QString::fromStdString(GetParam()) + QStringLiteral(".json")));
    ASSERT_TRUE(metadata.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(metadata.readAll()).object();
    // outfitGender must equal the parameter, so feminine.json says feminine. The id must be 24
    // lowercase hexadecimal characters.
    EXPECT_EQ(object.value(QStringLiteral("outfitGender")).toString().toStdString(), GetParam());
    EXPECT_EQ(object.value(QStringLiteral("bodyType")).toString(), QStringLiteral("fullbody"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-f0-9]{24}$")).match(object.value(QStringLiteral("id")).toString()).hasMatch());
    EXPECT_FALSE(object.value(QStringLiteral("updatedAt")).toString().isEmpty());

    const QImage thumbnail(avatarFile(QString::fromStdString(GetParam()) + QStringLiteral(".png")));
    // A missing or unreadable thumbnail gives a null QImage, whose size fails this check.
    EXPECT_EQ(thumbnail.size(), QSize(512, 512));
}

// Where the lips meet, the face's texture coordinates reach the atlas's top
// edge (the mouth inside reads the same row). Lookups there, at the full
// size and at the smaller copies a face small on screen reads, take the
// painted dark line: a texture that repeats would mix in its bottom edge
// (cloth and unpainted white) and draw the lips' line and the mouth pale.
TEST_P(AvatarAssetsTest, TheMouthReadsTheDarkLineWhereTheLipsMeet)
{
    ASSERT_TRUE(file().loaded());
    const tinygltf::Model &model = file().model();
    ASSERT_EQ(model.textures.size(), 1u);
    const tinygltf::Image &image = model.images[std::size_t(model.textures[0].source)];
    // The level building below reads 4 bytes per pixel as 8-bit RGBA, so that layout is asserted
    // first.
    ASSERT_EQ(image.component, 4);
    ASSERT_EQ(image.bits, 8);
    ASSERT_GE(model.textures[0].sampler, 0);
    const tinygltf::Sampler &sampler = model.samplers[std::size_t(model.textures[0].sampler)];

    // The atlas and its smaller copies, each the average of 2 x 2 texels of the last.
    struct Level
    {
        int width, height;
        std::vector<glm::vec3> texels;
        glm::vec3 at(int x, int y) const { return texels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    };
    std::vector<Level> levels{{image.width, image.height, {}}};
    for (std::size_t i = 0; i < std::size_t(image.width) * std::size_t(image.height); ++i)
        levels[0].texels.push_back(glm::vec3(image.image[i * 4], image.image[i * 4 + 1], image.image[i * 4 + 2]));
    // Five levels: the full atlas and four halvings, so a 1024-wide atlas gives 512, 256, 128 and
    // 64. Integer halving drops an odd last row or column.
    while (levels.size() < 5) {
        const Level &last = levels.back();
        Level next{last.width / 2, last.height / 2, {}};
        for (int y = 0; y < next.height; ++y)
            for (int x = 0; x < next.width; ++x)
                next.texels.push_back((last.at(2 * x, 2 * y) + last.at(2 * x + 1, 2 * y) + last.at(2 * x, 2 * y + 1)
                                       + last.at(2 * x + 1, 2 * y + 1)) / 4.0f);
        levels.push_back(std::move(next));
    }
    // A bilinear lookup as the file's sampler asks for it at the edges.
    const auto edge = [](int mode, int i, int size) {
        // Maps an out-of-range texel index the way the sampler's wrap mode does. With size 4 and
        // index -1, clamp gives 0, mirrored repeat gives 0, and plain repeat gives 3, the far
        // edge; with index 4, mirrored repeat gives 3.
        if (mode == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE)
            return std::clamp(i, 0, size - 1);
        if (mode == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT) {
            const int k = ((i % (2 * size)) + 2 * size) % (2 * size);
            return k < size ? k : 2 * size - 1 - k;
        }
        return ((i % size) + size) % size;
    };
    const auto lookup = [&](const Level &level, glm::vec2 uv) {
        // Texel centres sit half a texel in, hence the -0.5. On a 4-texel row, u = 0.125 gives fx
        // = 0 and reads texel 0 alone, while u = 0 gives fx = -0.5 and blends texel 0 equally with
        // the texel edge() returns for -1.
        const float fx = uv.x * float(level.width) - 0.5f, fy = uv.y * float(level.height) - 0.5f;
        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        const float tx = fx - float(x0), ty = fy - float(y0);
        const auto texel = [&](int x, int y) {
            return level.at(edge(sampler.wrapS, x, level.width), edge(sampler.wrapT, y, level.height));
        };
        // Blends the two texels in each row by tx, then the two rows by ty.
        return (texel(x0, y0) * (1 - tx) + texel(x0 + 1, y0) * tx) * (1 - ty)
            + (texel(x0, y0 + 1) * (1 - tx) + texel(x0 + 1, y0 + 1) * tx) * ty;
    };

    const tinygltf::Mesh *head = file().meshOf("Wolf3D_Head");
    ASSERT_NE(head, nullptr);
    const std::vector<float> uvs = file().floats(head->primitives[0].attributes.at("TEXCOORD_0"));
    float top = 1.0f;
    // uvs holds flat u,v pairs, so odd indices are v. Their minimum is taken as the top of the
    // head's coordinates.
    for (std::size_t i = 1; i < uvs.size(); i += 2)
        top = std::min(top, uvs[i]);
    int onTheLine = 0;
    for (std::size_t i = 0; i + 1 < uvs.size(); i += 2) {
        const glm::vec2 uv(uvs[i], uvs[i + 1]);
        // Only vertices within 1e-4 of that top v count as lying on the line.
        if (uv.y > top + 1e-4f)
            continue;
        ++onTheLine;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            const Level &level = levels[k];
            // The painted line at this size: the top row under the lookup.
            const glm::vec3 painted = level.at(std::clamp(int(uv.x * float(level.width)), 0, level.width - 1), 0);
            const glm::vec3 read = lookup(level, uv);
            ASSERT_LT(glm::length(read - painted), 16.0f)
                << "at " << uv.x << ", " << uv.y << ", level " << k << ": read " << read.r << " " << read.g << " "
                << read.b << " for the line's " << painted.r << " " << painted.g << " " << painted.b;
        }
    }
    // More than 64 head vertices must lie on the top edge.
    EXPECT_GT(onTheLine, 64);
}

// Runs every test above once for each built-in avatar, and GetParam returns the chosen name.
INSTANTIATE_TEST_SUITE_P(BuiltIn, AvatarAssetsTest, testing::Values("feminine", "masculine"));
