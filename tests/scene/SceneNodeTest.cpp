/*
 * Unit tests for how SceneNode places and finds nodes and how Camera builds projections, checked
 * through the matrices and vectors they return. Transforms are tested by pushing known vectors
 * through node matrices: Euler angle order, lookAt direction, and world positions after parent
 * changes, reparenting and matrix decomposition. A small fixed tree with a repeated name pins down
 * the order of name search and enumeration. The remaining tests cover world bounding boxes under
 * nested rotations, refusal of cycles in addChild, and orthographic framing, a zero-height scale
 * and automatic depth range.
 */
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/SceneNode.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/string_cast.hpp>

#include <gtest/gtest.h>

namespace {
// Default absolute tolerance for each component in vector comparisons.
constexpr float eps = 1e-5f;

// Each component is checked on its own, and the whole vector is printed, so a failure shows all
// three values.
void expectNear(const glm::vec3 &actual, const glm::vec3 &expected, float tolerance = eps)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << glm::to_string(actual);
    EXPECT_NEAR(actual.y, expected.y, tolerance) << glm::to_string(actual);
    EXPECT_NEAR(actual.z, expected.z, tolerance) << glm::to_string(actual);
}

// With w = 0 the translation column drops out, so only the node's rotation and scale act on v.
glm::vec3 rotate(const SceneNode &node, const glm::vec3 &v)
{
    return glm::vec3(node.transform() * glm::vec4(v, 0.0f));
}

// root
//   a
//     a1
//       target (first "dup")
//     a2
//   b ("dup")
//     b1
std::shared_ptr<SceneNode> makeTree()
{
    // Two nodes share the name "dup": the deep one sits at x = 1 and the shallow one at x = 2, so
    // position().x tells which one a search returned.
    auto root = SceneNode::make("root");
    auto a = SceneNode::make("a");
    auto a1 = SceneNode::make("a1");
    auto deep = SceneNode::make("dup");
    deep->setPosition({1, 0, 0});
    auto a2 = SceneNode::make("a2");
    auto b = SceneNode::make("dup");
    b->setPosition({2, 0, 0});
    auto b1 = SceneNode::make("b1");
    root->addChild(a);
    a->addChild(a1);
    a1->addChild(deep);
    a->addChild(a2);
    root->addChild(b);
    b->addChild(b1);
    return root;
}
} // namespace

TEST(SceneNodeTest, EulerAnglesApplyRollFirstThenYawThenPitch)
{
    SceneNode node;
    // Pitch of a quarter turn about X and yaw of a quarter turn about Y, with no roll.
    node.setEulerAngles(glm::half_pi<float>(), glm::half_pi<float>(), 0.0f);
    // R = Rx * Ry: +X goes to -Z under Ry, then -Z goes to +Y under Rx.
    expectNear(rotate(node, {1, 0, 0}), {0, 1, 0});

    node.setEulerAngles(0.0f, glm::half_pi<float>(), glm::half_pi<float>());
    // R = Ry * Rz: +X goes to +Y under Rz, and Ry keeps +Y.
    expectNear(rotate(node, {1, 0, 0}), {0, 1, 0});

    // Three distinct non-zero angles: reading them back must give the same triple, and the matrix
    // must match the one glm builds below.
    const glm::vec3 angles(-glm::pi<float>() / 4, glm::pi<float>() / 6, 0.3f);
    node.setEulerAngles(angles.x, angles.y, angles.z);
    expectNear(node.eulerAngles(), angles);
    // expected = Rx(x) * Ry(y) * Rz(z), so a vector is rolled first, then yawed, then pitched.
    const glm::mat4 expected = glm::rotate(glm::rotate(glm::rotate(glm::mat4(1.0f), angles.x, {1, 0, 0}), angles.y,
                                                       {0, 1, 0}),
                                           angles.z, {0, 0, 1});
    // Only the three rotation columns are compared; this node has no translation.
    for (int c = 0; c < 3; ++c)
        expectNear(glm::vec3(node.transform()[c]), glm::vec3(expected[c]));
}

TEST(SceneNodeTest, LookAtTurnsMinusZTowardsTheTargetWithYUp)
{
    auto parent = SceneNode::make();
    parent->setPosition({0, 1, 0});
    parent->setEulerAngles(0.0f, glm::half_pi<float>(), 0.0f); // the parent's turn must be undone
    auto camera = SceneNode::make("rpm_camera");
    parent->addChild(camera);
    camera->setPosition({0, 0, 5});

    const glm::vec3 target(1, 2, -3);
    // The camera sits at world (5, 1, 0): the parent's yaw turns its local (0, 0, 5) into (5, 0,
    // 0) before the parent's offset is added. lookAt takes a world-space target.
    camera->lookAt(target);
    const glm::mat4 &world = camera->worldTransform();
    const glm::vec3 front = glm::normalize(glm::vec3(world * glm::vec4(0, 0, -1, 0)));
    expectNear(front, glm::normalize(target - camera->worldPosition()));
    const glm::vec3 right = glm::vec3(world * glm::vec4(1, 0, 0, 0));
    EXPECT_NEAR(right.y, 0.0f, eps) << "no roll: the camera's right axis stays level";
    // A positive world y for the up axis means the camera is not upside down.
    EXPECT_GT(glm::vec3(world * glm::vec4(0, 1, 0, 0)).y, 0.0f);

    // Looking straight down does not break on the parallel up vector.
    auto top = SceneNode::make();
    top->setPosition({0, 10, 0});
    top->lookAt({0, 0, 0});
    // Its -Z axis must come out as world -Y.
    expectNear(glm::vec3(top->worldTransform() * glm::vec4(0, 0, -1, 0)), {0, -1, 0});
}

TEST(SceneNodeTest, WorldTransformFollowsParentChangesAndReparenting)
{
    auto root = SceneNode::make();
    auto a = SceneNode::make();
    auto b = SceneNode::make();
    auto leaf = SceneNode::make();
    root->addChild(a);
    root->addChild(b);
    a->addChild(leaf);
    a->setPosition({1, 0, 0});
    b->setPosition({0, 5, 0});
    leaf->setPosition({0, 0, 1});
    // a's offset plus leaf's local offset: (1, 0, 0) + (0, 0, 1).
    expectNear(leaf->worldPosition(), {1, 0, 1});

    a->setScale({2, 2, 2});
    // a's scale stretches the leaf's local offset but not a's own position: (1, 0, 0) + 2 * (0, 0,
    // 1) = (1, 0, 2).
    expectNear(leaf->worldPosition(), {1, 0, 2});

    b->addChild(leaf); // moves, like the camera moving into a new scene
    // addChild detaches the node from its old parent first.
    EXPECT_EQ(a->children().size(), 0u);
    EXPECT_EQ(leaf->parent(), b);
    // The leaf keeps its local position, not its world position: (0, 5, 0) + (0, 0, 1).
    expectNear(leaf->worldPosition(), {0, 5, 1});

    leaf->removeFromParent();
    EXPECT_EQ(leaf->parent(), nullptr);
    // With no parent, the world position equals the local one.
    expectNear(leaf->worldPosition(), {0, 0, 1});
}

TEST(SceneNodeTest, SetTransformDecomposesIntoPositionOrientationScale)
{
    SceneNode node;
    // m = T * R * S; decomposition must give back the translation and the scale on each axis, and
    // the rebuilt matrix checks the orientation.
    const glm::mat4 m = glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), {1, 2, 3}), 0.7f, {0, 1, 0}),
                                   {2, 3, 4});
    node.setTransform(m);
    expectNear(node.position(), {1, 2, 3});
    expectNear(node.scale(), {2, 3, 4});
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(node.transform()[c][r], m[c][r], 1e-5f);
    }
}

TEST(SceneNodeTest, ChildNamedSearchesDepthFirstPreOrder)
{
    const auto root = makeTree();
    // Pre-order search goes through all of a's subtree before reaching b.
    const auto dup = root->childNamed("dup");
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->position().x, 1.0f) << "the deep node in the first subtree comes before the later sibling";
    // Passing false limits the search to direct children.
    EXPECT_EQ(root->childNamed("dup", false)->position().x, 2.0f) << "direct children only";
    EXPECT_EQ(root->childNamed("a1", false), nullptr);
    EXPECT_EQ(root->childNamed("root"), nullptr) << "the node itself is not searched";
    EXPECT_EQ(root->childNamed("missing"), nullptr);
}

TEST(SceneNodeTest, EnumerateVisitsDescendantsInPreOrderAndStops)
{
    const auto root = makeTree();
    QStringList names;
    // The stop flag is never set here, so all six descendants are visited, and the root is not.
    root->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &) { names << node->name(); });
    EXPECT_EQ(names, (QStringList{"a", "a1", "dup", "a2", "dup", "b1"}));

    names.clear();
    root->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &stop) {
        names << node->name();
        // Setting stop ends the walk after the current node: a2 is still recorded, while b and b1
        // are skipped.
        stop = node->name() == "a2";
    });
    EXPECT_EQ(names, (QStringList{"a", "a1", "dup", "a2"}));
}

TEST(SceneNodeTest, BoundingBoxOfRotatedNodesCoversAllCorners)
{
    auto root = SceneNode::make();
    auto pivot = SceneNode::make();
    pivot->setEulerAngles(0.0f, 0.0f, glm::half_pi<float>()); // +X -> +Y
    pivot->setPosition({0, 1, 0});
    root->addChild(pivot);
    auto box = SceneNode::make();
    auto element = std::make_shared<GeometryElement>();
    // After computeBounds the element's box spans (0, 0, 0) to (2, 1, 0.5).
    element->positions = {{0, 0, 0}, {2, 1, 0.5f}};
    element->computeBounds();
    box->setGeometry(std::make_shared<Geometry>(std::vector<std::shared_ptr<const GeometryElement>>{element},
                                                std::vector<std::shared_ptr<Material>>{}));
    // A 45 degree yaw leaves the box corners off the axes, so the world box must cover all eight
    // corners.
    box->setEulerAngles(0.0f, glm::quarter_pi<float>(), 0.0f);
    pivot->addChild(box);

    // The pivot has no geometry of its own, but its child does.
    EXPECT_TRUE(pivot->descendantsBoundingBox());
    const auto bounds = root->descendantsBoundingBox();
    ASSERT_TRUE(bounds);
    // Box corners after Ry(45deg): x in [0, (2 + 0.5)/sqrt2], z in [-2/sqrt2, 0.5/sqrt2]; then Rz(90deg) maps
    // x -> y and y -> -x; then +1 in y.
    const float s = std::sqrt(0.5f);
    // The box's y range [0, 1] becomes x range [-1, 0]; its x range [0, 2.5 s] becomes y range [1,
    // 1 + 2.5 s] after the +1 offset.
    expectNear(bounds->min, {-1.0f, 1.0f, -2.0f * s});
    expectNear(bounds->max, {0.0f, 1.0f + 2.5f * s, 0.5f * s});
    EXPECT_FALSE(box->descendantsBoundingBox()) << "no geometry below the box itself";
    EXPECT_EQ(SceneNode().boundingBox(), (BoundingBox{glm::vec3(0.0f), glm::vec3(0.0f)})) << "as an empty node's box";
}

TEST(SceneNodeTest, AddChildRefusesCycles)
{
    auto a = SceneNode::make();
    auto b = SceneNode::make();
    a->addChild(b);
    // This would make a its own ancestor; the call is refused, so a keeps no parent and b gets no
    // child.
    b->addChild(a);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(b->children().size(), 0u);
}

TEST(CameraTest, OrthographicFitShowsTwiceTheModelHeight)
{
    // A 1.8 tall model standing on y = 0, framed the desktop avatar's way:
    // orthographic scale = model height, camera 5 in front of the box centre.
    auto root = SceneNode::make();
    auto cameraNode = SceneNode::make("rpm_camera");
    auto camera = std::make_shared<Camera>();
    cameraNode->setCamera(camera);
    root->addChild(cameraNode);
    const glm::vec3 center(0.2f, 0.9f, 0.1f);
    // The box is 1.8 high, with its centre at (0.2, 0.9, 0.1).
    Camera::frameOrthographically(*cameraNode, {{-0.3f, 0.0f, -0.2f}, {0.7f, 1.8f, 0.4f}});
    EXPECT_TRUE(camera->usesOrthographicProjection);
    EXPECT_FLOAT_EQ(float(camera->orthographicScale), 1.8f);
    EXPECT_EQ(camera->zNear, 0.01);
    EXPECT_EQ(camera->zFar, 100.0);
    expectNear(cameraNode->position(), center + glm::vec3(0, 0, 5));

    // Width over height for a 600 by 1066 container.
    const float aspect = 600.0f / 1066.0f;
    const glm::mat4 viewProjection = camera->projectionMatrix(aspect) * glm::inverse(cameraNode->worldTransform());
    const auto ndc = [&](const glm::vec3 &p) {
        const glm::vec4 clip = viewProjection * glm::vec4(p, 1.0f);
        return glm::vec3(clip) / clip.w;
    };
    // The model's height spans half of the view, centred: the view is twice
    // as tall as the container, so the model fills the container.
    EXPECT_NEAR(ndc({0.2f, 1.8f, 0.1f}).y, 0.5f, eps);
    EXPECT_NEAR(ndc({0.2f, 0.0f, 0.1f}).y, -0.5f, eps);
    EXPECT_NEAR(ndc(center).x, 0.0f, eps);
    // The half-width is scale times aspect, so an offset of 1.8 * aspect from the centre reaches
    // the right edge.
    EXPECT_NEAR(ndc({0.2f + 1.8f * aspect, 0.9f, 0.1f}).x, 1.0f, eps);
    // The centre is 5 units away, between near 0.01 and far 100, so its depth falls strictly
    // inside the clip range.
    const float depth = ndc(center).z;
    EXPECT_GT(depth, -1.0f);
    EXPECT_LT(depth, 1.0f);
}

TEST(CameraTest, AZeroHeightModelStillGivesAFiniteProjection)
{
    Camera camera;
    camera.usesOrthographicProjection = true;
    camera.orthographicScale = 0.0; // an empty scene framed by its zero box
    // The test checks only that a zero scale gives no infinities or NaNs, not the values
    // themselves.
    const glm::mat4 projection = camera.projectionMatrix(0.5f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_TRUE(std::isfinite(projection[c][r]));
}

TEST(CameraTest, AutomaticDepthRangeEnclosesTheScene)
{
    Camera camera;
    camera.fieldOfView = 35;
    camera.automaticallyAdjustsZRange = true;
    // With the automatic range on, near and far come from the given scene depth span of 2 to 4, so
    // both ends and the middle must fall strictly inside clip depth.
    const glm::mat4 projection = camera.projectionMatrix(1.0f, std::pair{2.0f, 4.0f});
    for (float distance : {2.0f, 3.0f, 4.0f}) {
        const glm::vec4 clip = projection * glm::vec4(0, 0, -distance, 1);
        EXPECT_GT(clip.z / clip.w, -1.0f);
        EXPECT_LT(clip.z / clip.w, 1.0f);
    }
}
