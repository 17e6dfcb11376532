/*
 * Tests Morpher and Skin without loading a file. Morpher results are base positions and normals
 * plus weighted deltas; a result is reused while the weights stay the same. Names pick the first
 * target of that name, and unknown names do nothing. Skin joint matrices depend only on the
 * joints' transforms, and a joint that no longer exists falls back to the mesh node's own
 * transform.
 */
#include "scene/Geometry.h"
#include "scene/Morpher.h"
#include "scene/SceneNode.h"
#include "scene/Skin.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

namespace {
// One triangle whose two targets list only the vertices they move.
std::shared_ptr<Geometry> morphableTriangle()
{
    auto element = std::make_shared<GeometryElement>();
    element->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    element->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    element->indices = {0, 1, 2};
    // Target 0 moves vertex 2 up and tilts its normal; target 1 moves
    // vertices 0 and 1 along z.
    element->morphTargets.push_back({{2}, {{0, 1, 0}}, {{1, 0, 0}}});
    element->morphTargets.push_back({{0, 1}, {{0, 0, 2}, {0, 0, -4}}, {}});
    element->computeBounds();
    return std::make_shared<Geometry>(std::vector<std::shared_ptr<const GeometryElement>>{element},
                                      std::vector<std::shared_ptr<Material>>{});
}
} // namespace

TEST(MorpherTest, MorphedVerticesAreBasePlusWeightedDeltas)
{
    const auto geometry = morphableTriangle();
    Morpher morpher({"jawOpen", "mouthSmileLeft"});
    auto base = morpher.morphedVertices(*geometry, 0);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->positions, geometry->elements()[0]->positions);

    morpher.setWeight("jawOpen", 0.5f);
    morpher.setWeight("mouthSmileLeft", 0.25f);
    const auto morphed = morpher.morphedVertices(*geometry, 0);
    // Vertex 2 gets 0.5 × (0,1,0) for (0, 1.5, 0); vertices 0 and 1 get 0.25 × 2 = 0.5 and 0.25 ×
    // -4 = -1 in z.
    EXPECT_EQ(morphed->positions, (std::vector<glm::vec3>{{0, 0, 0.5f}, {1, 0, -1}, {0, 1.5f, 0}}));
    // The normal becomes (0,0,1) + 0.5 × (1,0,0) = (0.5, 0, 1) and is compared without
    // normalising.
    EXPECT_EQ(morphed->normals, (std::vector<glm::vec3>{{0, 0, 1}, {0, 0, 1}, {0.5f, 0, 1}}));
    EXPECT_EQ(morpher.morphedVertices(*geometry, 0), morphed) << "unchanged weights reuse the result";

    const auto version = morpher.version();
    morpher.setWeight("mouthSmileLeft", 0.25f);
    EXPECT_EQ(morpher.version(), version) << "writing the same weight is no change";
    morpher.setWeight(1, 1.7f);
    EXPECT_EQ(morpher.weight("mouthSmileLeft"), 1.7f) << "the layer does not clamp";
    // 1.7 × -4 = -6.8 in z.
    EXPECT_EQ(morpher.morphedVertices(*geometry, 0)->positions[1], glm::vec3(1, 0, -6.8f));
    EXPECT_EQ(morphed->positions[1], glm::vec3(1, 0, -1)) << "a result handed out stays as it was";
    // The geometry has only element 0, so any other element gives nothing.
    EXPECT_EQ(morpher.morphedVertices(*geometry, 1), nullptr);
}

TEST(MorpherTest, NamesAddressTheFirstTargetAndUnknownNamesDoNothing)
{
    // Three names but two initial weights; the name is used twice.
    Morpher morpher({"", "eyeBlinkLeft", "eyeBlinkLeft"}, {0.0f, 0.3f});
    EXPECT_EQ(morpher.targetCount(), 3);
    EXPECT_EQ(morpher.weights(), (std::vector<float>{0.0f, 0.3f, 0.0f})) << "missing initial weights are 0";
    // A repeated name maps to its first index, so weight(2) stays 0 after setting by name.
    EXPECT_EQ(morpher.indexOfTarget("eyeBlinkLeft"), 1);
    EXPECT_TRUE(morpher.setWeight("eyeBlinkLeft", 1.0f));
    EXPECT_EQ(morpher.weight(1), 1.0f);
    EXPECT_EQ(morpher.weight(2), 0.0f);
    EXPECT_FALSE(morpher.setWeight("jawOpen", 1.0f));
    EXPECT_EQ(morpher.weight("jawOpen"), 0.0f);
}

TEST(SkinTest, JointMatricesFollowTheJointsAndIgnoreTheMeshNodesOwnTransform)
{
    auto root = SceneNode::make();
    auto hips = SceneNode::make("Hips");
    auto spine = SceneNode::make("Spine");
    auto mesh = SceneNode::make("Wolf3D_Body");
    root->addChild(hips);
    hips->addChild(spine);
    root->addChild(mesh);
    hips->setPosition({0, 1, 0});
    spine->setPosition({0, 1, 0});
    mesh->setPosition({5, 0, 0}); // must not move the skinned vertices

    // Bind matrices taken from the rest pose, with hips at (0,1,0) and spine at (0,2,0) in the
    // world, so the joint matrices are the identity until a joint moves.
    const std::vector<glm::mat4> inverseBind = {glm::inverse(hips->worldTransform()),
                                                glm::inverse(spine->worldTransform())};
    Skin skin({hips, spine}, inverseBind);
    spine->setEulerAngles(0.0f, 0.0f, glm::half_pi<float>()); // bend the spine to the left

    std::vector<glm::mat4> joints;
    skin.jointMatrices(*mesh, joints);
    ASSERT_EQ(joints.size(), 2u);
    const auto skinned = [&](const glm::vec3 &v, float w0, float w1) {
        return glm::vec3((w0 * joints[0] + w1 * joints[1]) * glm::vec4(v, 1.0f));
    };
    const auto near = [](const glm::vec3 &a, const glm::vec3 &b) { return glm::distance(a, b) < 1e-5f; };
    // Relative to the spine, (0, 2.5, 0) is (0, 0.5, 0); turned 90° about z it is (-0.5, 0, 0),
    // and back at the spine's (0,2,0) it lands at (-0.5, 2, 0).
    EXPECT_PRED2(near, skinned({0, 2.5f, 0}, 0, 1), glm::vec3(-0.5f, 2.0f, 0.0f));
    EXPECT_PRED2(near, skinned({0, 1.5f, 0}, 1, 0), glm::vec3(0.0f, 1.5f, 0.0f));
    // Half on each joint averages (0, 2.5, 0) from the still hips and (-0.5, 2, 0) from the spine.
    EXPECT_PRED2(near, skinned({0, 2.5f, 0}, 0.5f, 0.5f), glm::vec3(-0.25f, 2.25f, 0.0f));

    // A joint that has gone leaves its vertices where the mesh node puts them.
    hips->removeFromParent();
    hips.reset();
    spine.reset();
    skin.jointMatrices(*mesh, joints);
    EXPECT_EQ(joints[0], mesh->worldTransform());
}
