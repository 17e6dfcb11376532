/*
 * Tests GltfLoader against glTF files made in code. The suite writes the avatar and its animation
 * file once into a shared temporary folder, and every test reads those through path(). Each test
 * then loads them, or builds its own file with GltfFixtureBuilder, MorphPanel or GlbChunks and
 * writes it into the same folder. It checks what comes out: named nodes, skins, morphers,
 * materials, bounding boxes that follow skinning and blend shapes, animation clips, and the kind
 * of GltfLoadError a file raises. Files one test writes stay in the folder until the suite ends,
 * so a name can be reused and overwritten across cases.
 */
#include "FixtureAvatar.h"
#include "GlbChunks.h"
#include "GltfFixtureBuilder.h"
#include "MorphPanel.h"

#include "scene/AnimationPlayer.h"
#include "scene/Geometry.h"
#include "scene/GltfLoader.h"
#include "scene/Morpher.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/Skin.h"
#include "scene/private/HostSkinning.h"

#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

namespace {
class GltfLoaderTest : public ::testing::Test
{
protected:
    // Runs once before the first test, so the folder has to be created before path() is used to
    // write the two shared fixtures. A failing ASSERT here only leaves this function and marks the
    // suite as failed.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        ASSERT_TRUE(FixtureAvatar::writeAvatar(path("avatar.glb")));
        ASSERT_TRUE(FixtureAvatar::writeAnimations(path("animations.glb")));
    }
    // Runs once after the last test; destroying the QTemporaryDir removes the folder and every
    // file the tests wrote into it.
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    // Dereferences folder, so it is only usable between SetUpTestSuite and TearDownTestSuite.
    static QString path(const QString &name) { return folder->filePath(name); }

    static QTemporaryDir *folder;
};
QTemporaryDir *GltfLoaderTest::folder = nullptr;

// A file with the cases the avatar does not have: a node matrix, an unnamed
// morph target with a sparse delta, a non-indexed triangle.
void writeEdgeFixture(GltfFixtureBuilder &builder)
{
    tinygltf::Model &model = builder.model();
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = builder.addVec3({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true);
    // Three zero deltas with one substitution: only vertex 2 moves, by (0, 0.5, 0), and the loader
    // is expected to keep just that index.
    primitive.targets.push_back({{"POSITION", builder.addSparseVec3(3, {2}, {{0, 0.5f, 0}})}});
    // A dense target moving all three vertices by +1 in z; with the mesh weight of 0.25 it adds
    // 0.25 to z.
    primitive.targets.push_back({{"POSITION", builder.addVec3({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}})}});
    tinygltf::Mesh mesh;
    mesh.name = "Morphing";
    mesh.primitives.push_back(primitive);
    // The first target starts at rest and the second at a quarter, which the loader should copy
    // into the morpher.
    mesh.weights = {0.0, 0.25};
    std::vector<tinygltf::Value> names{tinygltf::Value(std::string("jawOpen"))};
    tinygltf::Value::Object extras;
    extras["targetNames"] = tinygltf::Value(names); // only the first target is named
    mesh.extras = tinygltf::Value(extras);
    model.meshes.push_back(mesh);

    // A root node that gets a matrix instead of translation, rotation and scale.
    const int parent = builder.addNode("Placed");
    // m = translate(1,2,3) * rotate(90° about z) * scale(2): the loader has to decompose it back
    // into position (1,2,3), scale 2 and a z angle of pi/2.
    const glm::mat4 m = glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), {1, 2, 3}), glm::half_pi<float>(),
                                               {0, 0, 1}),
                                   {2, 2, 2});
    // glm indexes m[column][row] and glTF stores node matrices column by column, so this loop
    // writes the 16 values in glTF order.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            model.nodes[std::size_t(parent)].matrix.push_back(m[c][r]);
    // No indices are set on the primitive, so it is a non-indexed triangle. Its world transform is
    // the parent's matrix: vertex (1,0,0) scales to (2,0,0), rotates to (0,2,0) and translates to
    // (1,4,3), which the test checks.
    const int child = builder.addNode("Morphing", parent, {0, 0, 0});
    model.nodes[std::size_t(child)].mesh = 0;
}
} // namespace

TEST_F(GltfLoaderTest, AvatarLoadsWithNamedNodesSkinsMorphersAndMaterials)
{
    // loadScene returns the scene or throws GltfLoadError, as the error tests below rely on.
    const auto scene = GltfLoader().loadScene(path("avatar.glb"));
    const auto armature = scene->rootNode()->childNamed("Armature", false);
    ASSERT_TRUE(armature);
    for (const QString &joint : FixtureAvatar::jointNames())
        EXPECT_TRUE(armature->childNamed(joint)) << joint.toStdString();
    // The leg joint's world height comes from the avatar fixture's rest pose.
    EXPECT_NEAR(scene->rootNode()->childNamed("LeftLeg")->worldPosition().y, 0.52f, 1e-5);

    const auto head = armature->childNamed("Wolf3D_Head");
    ASSERT_TRUE(head && head->geometry() && head->morpher() && head->skin());
    QStringList expected = FixtureAvatar::arkitBlendShapes();
    // The head carries every ARKit shape plus two more, in this order after them.
    expected << "mouthOpen" << "mouthSmile";
    EXPECT_EQ(head->morpher()->targetNames(), expected);
    EXPECT_EQ(head->skin()->jointCount(), size_t(FixtureAvatar::jointNames().size()));
    // One morph target per name in the first element of the head's geometry.
    EXPECT_EQ(head->geometry()->elements()[0]->morphTargets.size(), size_t(expected.size()));
    for (const char *name : {"Wolf3D_Teeth", "EyeLeft", "EyeRight"})
        EXPECT_TRUE(armature->childNamed(name)->morpher()) << name;
    // Only the meshes with blend shapes get a morpher; the body has none.
    EXPECT_FALSE(armature->childNamed("Wolf3D_Body")->morpher());

    const auto material = head->geometry()->firstMaterial();
    ASSERT_TRUE(material->baseColorTexture);
    EXPECT_EQ(material->baseColorTexture->width(), 128);
    // A factor written out in the file counts as a number even when it is 0.
    EXPECT_EQ(material->metalness.kind, Material::Scalar::Kind::number) << "an explicit metallic factor of 0";
    EXPECT_EQ(material->roughness.kind, Material::Scalar::Kind::number);
    const auto top = armature->childNamed("Wolf3D_Outfit_Top")->geometry()->firstMaterial();
    // The outfit's roughness comes from a texture rather than a factor, and it also has a normal
    // map.
    EXPECT_EQ(top->roughness.kind, Material::Scalar::Kind::texture);
    EXPECT_TRUE(top->normalTexture);
    const auto hair = armature->childNamed("Wolf3D_Hair")->geometry()->firstMaterial();
    EXPECT_EQ(hair->alphaMode, Material::AlphaMode::blend);
    EXPECT_TRUE(hair->doubleSided);
    const auto teeth = armature->childNamed("Wolf3D_Teeth")->geometry()->firstMaterial();
    EXPECT_FALSE(teeth->baseColorTexture);
    // An untextured material keeps its base colour factor.
    EXPECT_NEAR(teeth->baseColorFactor.r, 0.92f, 1e-6);

    // The standing figure: feet near 0, head near 1.8.
    const auto box = scene->rootNode()->descendantsBoundingBox();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->min.y, 0.0f, 0.03f);
    EXPECT_NEAR(box->max.y, 1.82f, 0.03f);
}

// A rig in centimetres under an armature scaled by 0.01 (the vertices in
// metres, the mesh nodes below the armature): the box is where the skin puts
// the vertices, in the model pose and in an animated one.
TEST_F(GltfLoaderTest, SkinnedBoundsFollowTheJointsNotTheMeshNode)
{
    // The third-party layout: a centimetre rig under an armature scaled by 0.01.
    ASSERT_TRUE(FixtureAvatar::writeAvatar(path("export.glb"), FixtureAvatar::thirdPartyExport()));
    const auto scene = GltfLoader().loadScene(path("export.glb"));
    const auto armature = scene->rootNode()->childNamed("Armature");
    ASSERT_TRUE(armature);
    EXPECT_NEAR(armature->scale().y, 0.01f, 1e-7f);
    const auto body = armature->childNamed("Body", false);
    ASSERT_TRUE(body && body->skin());
    // The same joint object heads both skins, so body and head share one skeleton.
    EXPECT_EQ(body->skin()->joints()[0].lock(), armature->childNamed("Head", false)->skin()->joints()[0].lock())
        << "one skeleton for both meshes";
    EXPECT_EQ(body->skin()->jointCount(), 67u);

    // The box is in metres although the joints are in centimetres: the vertices are placed by the
    // skin, not by the mesh node's transform.
    const auto box = scene->rootNode()->descendantsBoundingBox();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->min.y, 0.0f, 0.03f);
    EXPECT_NEAR(box->max.y, 1.82f, 0.03f);

    // Hips lifted by 10 cm (10 units of the armature): the presented box rises.
    const auto hips = scene->rootNode()->childNamed("mixamorig:Hips");
    ASSERT_TRUE(hips);
    // 10 units in the armature's space are 0.1 m in the world through the 0.01 scale, so min.y
    // goes from 0 to 0.1 and max.y from 1.82 to 1.92.
    hips->setPosition(hips->position() + glm::vec3(0.0f, 10.0f, 0.0f));
    // Asked for the presentation pose, which is the one the moved hips are checked in.
    const auto lifted = scene->rootNode()->descendantsBoundingBox(SceneNode::Pose::presentation);
    ASSERT_TRUE(lifted);
    EXPECT_NEAR(lifted->min.y, 0.1f, 0.03f);
    EXPECT_NEAR(lifted->max.y, 1.92f, 0.03f);
}

// Skinned vertices are drawn where their joints put them, and those without
// a joint weight to follow (none, only on a joint the skin lacks, or summing
// to nothing) where their node's own transform does: the box holds every
// one of them, in the model pose and in a moved one.
TEST_F(GltfLoaderTest, SkinnedBoundsHoldEveryDrawnVertex)
{
    struct Case
    {
        const char *name;
        glm::u16vec4 joints; // of the second triangle; the first follows the bone
        glm::vec4 weights;
    };
    // The first case follows the bone fully; the other three leave the second triangle nothing to
    // follow. One has all weights 0, one uses joint index 3 while the skin has a single joint, and
    // one has weights that sum to 0.
    const Case cases[] = {
        {"weighted", {0, 0, 0, 0}, {1, 0, 0, 0}},
        {"no weights", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"weights only on a joint the skin lacks", {3, 0, 0, 0}, {1, 0, 0, 0}},
        {"weights that cancel out", {0, 0, 0, 0}, {0.5f, -0.5f, 0, 0}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        GltfFixtureBuilder builder;
        tinygltf::Model &model = builder.model();
        // The bone is a root at z = -4, away from the mesh node, so following it and falling back
        // to the node give different boxes.
        const int bone = builder.addNode("Bone", -1, {0, 0, -4});
        const int placed = builder.addNode("Placed", -1, {10, 0, 0});
        // The mesh node's world translation is (10, 5, 0): its own (0, 5, 0) under the placed
        // node's (10, 0, 0).
        const int meshNode = builder.addNode("Mesh", placed, {0, 5, 0});
        tinygltf::Primitive primitive;
        primitive.attributes["POSITION"] =
            builder.addVec3({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 3, 2}}, true);
        const glm::u16vec4 first(0, 0, 0, 0);
        // The first three vertices are fully on joint 0, and only the second triangle uses the
        // case's joints and weights.
        primitive.attributes["JOINTS_0"] = builder.addJoints({first, first, first, test.joints, test.joints, test.joints});
        const glm::vec4 full(1, 0, 0, 0);
        primitive.attributes["WEIGHTS_0"] = builder.addVec4({full, full, full, test.weights, test.weights, test.weights});
        primitive.indices = builder.addIndices({0, 1, 2, 3, 4, 5});
        tinygltf::Mesh mesh;
        mesh.primitives.push_back(primitive);
        model.meshes.push_back(mesh);
        // The skin lists the bone as its only joint and sets no inverse bind matrices.
        tinygltf::Skin skin;
        skin.joints = {bone};
        model.skins.push_back(skin);
        model.nodes[std::size_t(meshNode)].mesh = 0;
        model.nodes[std::size_t(meshNode)].skin = 0;
        ASSERT_TRUE(builder.writeGlb(path("unweighted.glb")));

        const auto scene = GltfLoader().loadScene(path("unweighted.glb"));
        const auto node = scene->rootNode()->childNamed("Mesh");
        ASSERT_TRUE(node && node->skin() && node->geometry());
        const GeometryElement &element = *node->geometry()->elements().at(0);
        // The model pose is checked first, with the bone where the file put it; the bone is moved
        // up by 2 only before the presentation pass.
        for (const SceneNode::Pose pose : {SceneNode::Pose::model, SceneNode::Pose::presentation}) {
            if (pose == SceneNode::Pose::presentation)
                scene->rootNode()->childNamed("Bone")->setPosition({0, 2, -4});
            // Where the renderer's CPU skinning, the shader's twin, puts them.
            std::vector<glm::mat4> joints;
            node->skin()->jointMatrices(*node, joints, pose);
            std::vector<glm::vec3> drawn(element.vertexCount());
            // The skinned world positions land in drawn, and the loader's box must match the box
            // of exactly these points on every axis.
            HostSkinning::skin(element, element.positions, {}, joints.data(), int(joints.size()),
                               node->worldTransform(pose), {}, drawn.data(), nullptr, nullptr);
            BoundingBox expected;
            for (const glm::vec3 &p : drawn)
                expected.add(p);
            const auto box = scene->rootNode()->descendantsBoundingBox(pose);
            ASSERT_TRUE(box);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(box->min[axis], expected.min[axis], 1e-5f) << "axis " << axis;
                EXPECT_NEAR(box->max[axis], expected.max[axis], 1e-5f) << "axis " << axis;
            }
        }
    }
}

TEST_F(GltfLoaderTest, SparseMorphTargetsEqualDenseOnes)
{
    FixtureAvatar::Options dense;
    dense.sparseTargets = false;
    // The same avatar written with dense morph targets, next to the default avatar.glb whose
    // targets are sparse.
    ASSERT_TRUE(FixtureAvatar::writeAvatar(path("dense.glb"), dense));
    const auto sparseHead = GltfLoader().loadScene(path("avatar.glb"))->rootNode()->childNamed("Wolf3D_Head");
    const auto denseHead = GltfLoader().loadScene(path("dense.glb"))->rootNode()->childNamed("Wolf3D_Head");
    // Both heads get the same two weights, so any difference comes from how the targets were
    // stored.
    for (const auto &head : {sparseHead, denseHead}) {
        head->morpher()->setWeight("jawOpen", 0.8f);
        head->morpher()->setWeight("mouthSmileLeft", 0.5f);
    }
    const auto a = sparseHead->morpher()->morphedVertices(*sparseHead->geometry(), 0);
    const auto b = denseHead->morpher()->morphedVertices(*denseHead->geometry(), 0);
    ASSERT_TRUE(a && b);
    // Exact equality: a sparse delta has to give the same floats as its dense form.
    EXPECT_EQ(a->positions, b->positions);
    // Guards against both results just being the unmorphed base.
    EXPECT_NE(a->positions, sparseHead->geometry()->elements()[0]->positions) << "the weights moved something";
}

// Blend shapes at work move the boxes: the mesh's default weight raises the
// back edge of both primitives of a panel lying flat, and a wide-open jaw
// takes the skinned head's box down with the chin.
TEST_F(GltfLoaderTest, BoundsFollowTheBlendShapesAtTheirWeights)
{
    // Width 2, height 0 (flat on the ground), lift 1 and default weight 0.5, with depth left at 1:
    // the panel spans x from -1 to 1 and z from -0.5 to 0.5 at y = 0.
    ASSERT_TRUE(MorphPanel::write(path("panel.glb"), {2.0f, 0.0f, 1.0f, 0.5f}));
    const auto panelScene = GltfLoader().loadScene(path("panel.glb"));
    const auto panel = panelScene->rootNode()->childNamed("Panel");
    ASSERT_TRUE(panel && panel->morpher());
    EXPECT_EQ(panel->morpher()->weights(), std::vector<float>{0.5f}) << "the mesh's default weight";
    for (std::size_t element = 0; element < 2; ++element) {
        const auto morphed = panel->morpher()->morphedVertices(*panel->geometry(), element);
        ASSERT_TRUE(morphed) << element;
        // Vertex 3 is the far left corner: 0 + 0.5 × lift 1 = 0.5 in both primitives.
        EXPECT_FLOAT_EQ(morphed->positions[3].y, 0.5f) << element;
    }
    auto box = panelScene->rootNode()->descendantsBoundingBox();
    ASSERT_TRUE(box);
    // The raised back edge gives max.y 0.5, with x and z unchanged.
    EXPECT_EQ(*box, (BoundingBox{{-1.0f, 0.0f, -0.5f}, {1.0f, 0.5f, 0.5f}}));
    // With weight 0 the target adds nothing and the panel is flat again.
    panel->morpher()->setWeight(0, 0.0f);
    box = panelScene->rootNode()->descendantsBoundingBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->max.y, 0.0f) << "flat again";

    const auto avatar = GltfLoader().loadScene(path("avatar.glb"));
    const auto head = avatar->rootNode()->childNamed("Wolf3D_Head");
    ASSERT_TRUE(head && head->morpher() && head->skin());
    const auto closed = head->worldBoundingBox();
    ASSERT_TRUE(closed);
    // setWeight by name returns true only when the morpher has that target; the weight of 10 is
    // far beyond 1 so the chin drops a long way.
    ASSERT_TRUE(head->morpher()->setWeight("jawOpen", 10.0f));
    const auto open = head->worldBoundingBox();
    ASSERT_TRUE(open);
    // At rest the skinning matrices are the identity: the box is the morphed vertices' own.
    BoundingBox expected;
    for (const glm::vec3 &p : head->morpher()->morphedVertices(*head->geometry(), 0)->positions)
        expected.add(p);
    // The open jaw takes the bottom of the box down by more than 0.1.
    EXPECT_LT(open->min.y, closed->min.y - 0.1f);
    EXPECT_NEAR(open->min.y, expected.min.y, 1e-4f);
    EXPECT_NEAR(open->max.y, closed->max.y, 1e-4f) << "the top of the head stays";
}

TEST_F(GltfLoaderTest, NodeMatrixUnnamedTargetsAndSparseDeltasInBothFileForms)
{
    GltfFixtureBuilder builder;
    writeEdgeFixture(builder);
    ASSERT_TRUE(builder.writeGlb(path("edge.glb")));
    // The same model in both forms: binary and text with the buffer embedded.
    ASSERT_TRUE(builder.writeGltf(path("edge.gltf")));
    for (const QString file : {"edge.glb", "edge.gltf"}) {
        const auto scene = GltfLoader().loadScene(path(file));
        const auto placed = scene->rootNode()->childNamed("Placed");
        ASSERT_TRUE(placed) << file.toStdString();
        EXPECT_NEAR(glm::distance(placed->position(), glm::vec3(1, 2, 3)), 0.0f, 1e-5);
        EXPECT_NEAR(glm::distance(placed->scale(), glm::vec3(2, 2, 2)), 0.0f, 1e-5);
        EXPECT_NEAR(placed->eulerAngles().z, glm::half_pi<float>(), 1e-5);

        const auto morphing = placed->childNamed("Morphing");
        ASSERT_TRUE(morphing && morphing->morpher());
        // The unnamed second target gets an empty name, so the name list stays as long as the
        // target list.
        EXPECT_EQ(morphing->morpher()->targetNames(), (QStringList{"jawOpen", ""}));
        EXPECT_EQ(morphing->morpher()->weight(1), 0.25f) << "initial weights from the mesh";
        const auto &element = *morphing->geometry()->elements()[0];
        // The loader makes indices 0, 1, 2 for the non-indexed triangle.
        EXPECT_EQ(element.indices, (std::vector<std::uint32_t>{0, 1, 2})) << "a triangle without indices";
        EXPECT_EQ(element.normals.size(), 3u) << "normals made for a primitive without them";
        ASSERT_EQ(element.morphTargets[0].indices, std::vector<std::uint32_t>{2});
        EXPECT_EQ(element.morphTargets[0].positionDeltas[0], glm::vec3(0, 0.5f, 0));
        morphing->morpher()->setWeight("jawOpen", 1.0f);
        // Vertex 2 is base (0,1,0) plus 1 × (0,0.5,0) from the sparse target plus 0.25 × (0,0,1)
        // from the dense one, giving (0, 1.5, 0.25).
        EXPECT_EQ(morphing->morpher()->morphedVertices(*morphing->geometry(), 0)->positions[2],
                  glm::vec3(0, 1.5f, 0.25f));
        // The morphing child of the placed node, in world space.
        EXPECT_NEAR(glm::distance(morphing->worldTransform() * glm::vec4(1, 0, 0, 1), glm::vec4(1, 4, 3, 1)), 0.0f,
                    1e-5);
    }
}

TEST_F(GltfLoaderTest, AnimationFileGivesClipsThatDriveTheAvatarByBoneName)
{
    const auto clips = GltfLoader().loadAnimations(path("animations.glb"));
    // Clips come in the file's order.
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0]->name, "Idle");
    EXPECT_EQ(clips[1]->name, "Wave");
    EXPECT_DOUBLE_EQ(clips[0]->duration(), 2.0);
    EXPECT_EQ(clips[0]->channelCount(), 5);
    EXPECT_EQ(clips[0]->samplerCount(), 5);
    EXPECT_EQ(clips[1]->channelCount(), 3);

    const auto scene = GltfLoader().loadScene(path("avatar.glb"));
    const auto armature = scene->rootNode()->childNamed("Armature");
    const auto rightArm = armature->childNamed("RightArm");
    // A clock moved by hand, so the animation time is exact and does not depend on wall time.
    ManualMediaClock clock;
    auto player = AnimationPlayer::make(clips[1]);
    armature->addAnimationPlayer(player, "Wave");
    player->play();
    clock.advance(1.0); // arm fully raised
    scene->advanceAnimations(clock.now());
    // Column 3 of the presentation transform is the animated world position.
    const glm::vec3 hand = glm::vec3(armature->childNamed("RightHand")->presentationWorldTransform()[3]);
    EXPECT_GT(hand.y, rightArm->worldPosition().y) << "the raised hand is above the shoulder";
    // The model pose is not changed by the animation, only the presentation pose is.
    EXPECT_LT(armature->childNamed("RightHand")->worldPosition().y, rightArm->worldPosition().y)
        << "the model pose keeps it down";

    // A scene file is also an animation file without animations.
    EXPECT_TRUE(GltfLoader().loadAnimations(path("avatar.glb")).empty());
}

TEST_F(GltfLoaderTest, BrokenFilesGiveClearErrorsNotCrashes)
{
    QFile source(path("avatar.glb"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray good = source.readAll();

    // Writes the bytes under the given name and expects loadScene to refuse them with a described
    // GltfLoadError. The kind must not be timedOut, so a broken file has to fail quickly rather
    // than stall the loader.
    const auto expectError = [&](const QByteArray &bytes, const QString &name) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        try {
            GltfLoader().loadScene(path(name));
            ADD_FAILURE() << name.toStdString() << " loaded";
        } catch (const GltfLoadError &error) {
            EXPECT_FALSE(error.description().isEmpty());
            EXPECT_NE(error.kind(), GltfLoadError::Kind::timedOut) << error.description().toStdString();
        }
    };
    expectError({}, "empty.glb");
    expectError("not a model at all", "text.glb");
    // Only the 12-byte GLB header, with no chunk after it.
    expectError(good.left(12), "header.glb");
    // Files cut at several points, from inside the first chunk header to just before the end.
    for (int cut : {20, 100, 1000, int(good.size() / 2), int(good.size() - 10)})
        expectError(good.left(cut), QStringLiteral("cut%1.glb").arg(cut));
    // tinygltf throws on a buffer of no bytes rather than failing.
    expectError(GlbChunks(good).withValue(QStringLiteral("buffers/0/byteLength"), 0), "empty-buffer.glb");

    // Flipped bytes in the JSON chunk (the header is 20 bytes) must not crash,
    // whether or not the file still loads.
    std::uint32_t jsonLength = 0;
    // Bytes 12 to 15 of a GLB file hold the JSON chunk's length; its data starts at byte 20, after
    // the chunk's length and type.
    std::memcpy(&jsonLength, good.constData() + 12, 4);
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes = good;
        // The product modulo the JSON length spreads the 40 offsets over the chunk, and the same
        // offsets are hit on every run.
        const int at = 20 + int((std::uint64_t(i) * 2654435761u) % jsonLength);
        bytes[at] = char(bytes[at] ^ 0x2f);
        QFile file(path("flipped.glb"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Either outcome passes; only a crash or an exception other than GltfLoadError fails the
        // test.
        try {
            GltfLoader().loadScene(path("flipped.glb"));
        } catch (const GltfLoadError &) {
        }
    }

    try {
        GltfLoader().loadScene(path("missing.glb"));
        ADD_FAILURE();
    } catch (const GltfLoadError &error) {
        EXPECT_EQ(error.kind(), GltfLoadError::Kind::unreadable);
    }
    try {
        // A directory is refused as unreadable, like a missing file.
        GltfLoader().loadScene(folder->path());
        ADD_FAILURE();
    } catch (const GltfLoadError &error) {
        EXPECT_EQ(error.kind(), GltfLoadError::Kind::unreadable);
    }
}

// A file that requires an extension the loader does not read is refused
// with the extension's name, not with what the extension left unreadable
// (a compressed mesh's buffer has no bytes of its own); the required
// extensions the loader reads pass.
TEST_F(GltfLoaderTest, RequiredExtensionsTheLoaderDoesNotReadAreNamed)
{
    QFile source(path("avatar.glb"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray good = source.readAll();
    // The avatar with its JSON chunk changed.
    const auto withJson = [&](const std::function<void(QJsonObject &)> &edit) {
        // GlbChunks splits the avatar into its JSON and the rest, so the edited JSON can be packed
        // back into a GLB.
        GlbChunks glb(good);
        edit(glb.json);
        return glb.bytes();
    };
    const auto requiring = [&](const QStringList &extensions, const QString &name) {
        const QByteArray bytes = withJson([&](QJsonObject &json) {
            // The extensions are listed both as used and as required, so the loader has to refuse
            // the ones it does not read.
            json.insert(QStringLiteral("extensionsUsed"), QJsonArray::fromStringList(extensions));
            json.insert(QStringLiteral("extensionsRequired"), QJsonArray::fromStringList(extensions));
            // With meshopt a buffer of 1 << 24 bytes (16777216) with no data is added, the kind of
            // buffer a compressed mesh relies on. If the extension check did not come first, the
            // loader would fail on the missing bytes instead, which the description check for
            // "byteLength" catches.
            if (extensions.contains(QStringLiteral("EXT_meshopt_compression"))) {
                QJsonArray buffers = json.value(QStringLiteral("buffers")).toArray();
                buffers.append(QJsonObject{
                    {QStringLiteral("byteLength"), 1 << 24},
                    {QStringLiteral("extensions"),
                     QJsonObject{{QStringLiteral("EXT_meshopt_compression"), QJsonObject{{QStringLiteral("fallback"), true}}}}}});
                json.insert(QStringLiteral("buffers"), buffers);
            }
        });
        QFile file(path(name));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and this lambda
        // returns the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The QFile is destroyed when the lambda returns, which closes and flushes the file before
        // loadScene reads it.
        return path(name);
    };

    struct Case
    {
        const char *name;
        QStringList required;
        QStringList named;
    };
    // "several" expects one comma-separated string holding only the two unread extensions, not the
    // lights extension the loader reads. The garbled name expects its line breaks and separators
    // dropped, leaving "EXT_odd<name>".
    const QList<Case> cases{
        {"meshopt", {"EXT_meshopt_compression"}, {"EXT_meshopt_compression"}},
        {"ktx2", {"KHR_texture_basisu"}, {"KHR_texture_basisu"}},
        {"several", {"KHR_draco_mesh_compression", "KHR_lights_punctual", "EXT_meshopt_compression"},
         {"KHR_draco_mesh_compression, EXT_meshopt_compression"}},
        {"garbled name", {QString::fromUtf16(u"EXT_odd\n\u2028<name>")}, {"EXT_odd<name>"}},
    };
    for (const Case &item : cases) {
        try {
            GltfLoader().loadScene(requiring(item.required, QStringLiteral("%1.glb").arg(item.name)));
            ADD_FAILURE() << item.name << " loaded";
        } catch (const GltfLoadError &error) {
            EXPECT_EQ(error.kind(), GltfLoadError::Kind::unsupported) << item.name;
            for (const QString &named : item.named)
                EXPECT_TRUE(error.description().contains(named)) << item.name << ": " << error.description().toStdString();
            EXPECT_FALSE(error.description().contains(QStringLiteral("byteLength"))) << item.name;
            EXPECT_FALSE(error.description().contains(QStringLiteral("lights"))) << item.name;
            // No line break from the garbled name may reach the description.
            EXPECT_FALSE(error.description().contains(QLatin1Char('\n'))) << item.name;
        }
    }
    // Both extensions here are ones the loader reads, so the file loads even though they are
    // required.
    const auto scene = GltfLoader().loadScene(
        requiring({QStringLiteral("KHR_lights_punctual"), QStringLiteral("KHR_mesh_quantization")}, QStringLiteral("read.glb")));
    EXPECT_TRUE(scene->rootNode()->childNamed("Wolf3D_Head"));
}

TEST_F(GltfLoaderTest, AFileWithoutASceneHasNoSceneButItsAnimations)
{
    GltfFixtureBuilder builder;
    builder.addNode("Hips");
    // The builder's scene and default scene are removed, leaving a node that no scene holds.
    builder.model().scenes.clear();
    builder.model().defaultScene = -1;
    ASSERT_TRUE(builder.writeGlb(path("noscene.glb")));
    try {
        GltfLoader().loadScene(path("noscene.glb"));
        ADD_FAILURE();
    } catch (const GltfLoadError &error) {
        EXPECT_EQ(error.kind(), GltfLoadError::Kind::noScene);
    }
    // With no animations in the file, loading them gives an empty list rather than an error.
    EXPECT_TRUE(GltfLoader().loadAnimations(path("noscene.glb")).empty());
}

TEST_F(GltfLoaderTest, ALoadThatTakesTooLongTimesOutAndItsLateResultIsDropped)
{
    EXPECT_EQ(GltfLoader().timeoutSeconds(), 5.0);
    // A named pipe nobody writes to: reading it blocks like a stuck loader.
    const QByteArray fifo = path("stuck.glb").toLocal8Bit();
    // Opening a FIFO for reading blocks until some process opens it for writing, so the loader's
    // read never finishes on its own.
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    try {
        // A loader with a wait of 0.3 s instead of the default 5.
        GltfLoader(0.3).loadScene(path("stuck.glb"));
        ADD_FAILURE();
    } catch (const GltfLoadError &error) {
        EXPECT_EQ(error.kind(), GltfLoadError::Kind::timedOut);
    }
    // 290 rather than 300 leaves room for the timer's granularity; under 3000 shows the short wait
    // was used and not the default.
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_LT(timer.elapsed(), 3000);
    // Release the worker: it now reads a model, which nobody takes any more.
    LogCapture log;
    QFile source(path("avatar.glb"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Opening the write end releases the worker blocked on opening the read end.
    const int writer = ::open(fifo.constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const QByteArray bytes = source.readAll();
    EXPECT_EQ(::write(writer, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(writer);
    ASSERT_TRUE(waitUntil(
        [&] { return log.contains(QStringLiteral("⚠️ GltfLoader: stuck.glb finished after its wait had ended; dropped")); }));
    // The next load is not handed the dropped result.
    const auto scene = GltfLoader().loadScene(path("avatar.glb"));
    EXPECT_TRUE(scene->rootNode()->childNamed("Armature"));
}
