/*
 * Tests the emotion editor's 3D preview. The coordinator's static camera framing and lighting are
 * checked on hand-built scenes. The fixture creates the preview from QML, shows an avatar model,
 * and records the face manager it announces and the blend-shape names it reports. Time runs on a
 * manual media clock and timers, so the next-turn manager signal and the half-second name report
 * are reached only by flushing or advancing the timers.
 */
#include "devtools/emotion_editor/FacialAnimationEditorPreview.h"
#include "devtools/emotion_editor/FacialAnimationEditorPreviewCoordinator.h"

#include "devtools/animation_tester/PlaceholderScene.h"
#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "resources/ResourceBundle.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUuid>

#include <gtest/gtest.h>

namespace {
// Walks every node under the root and collects each light; the stop flag is never set, so the
// whole tree is visited.
std::vector<std::shared_ptr<Light>> lightsOf(const Scene &scene)
{
    std::vector<std::shared_ptr<Light>> lights;
    // Nodes are visited at any depth, so a light below a child is found too.
    scene.rootNode()->enumerate([&](const std::shared_ptr<SceneNode> &node, bool &) {
        if (node->light())
            lights.push_back(node->light());
    });
    return lights;
}

// A scene with one sphere node "body" at center, which gives the framing test bounds it can
// compute by hand.
std::shared_ptr<Scene> sphereScene(float radius, const glm::vec3 &center)
{
    auto scene = Scene::make();
    auto node = SceneNode::make(QStringLiteral("body"));
    node->setGeometry(Geometry::makeSphere(radius));
    node->setPosition(center);
    scene->rootNode()->addChild(node);
    return scene;
}

// A preview made as QML makes it, with what it reports recorded.
class FacialAnimationEditorPreviewTest : public ::testing::Test
{
protected:
    // The preview is created from QML source with a fixed 400 by 600 size, and its two report
    // signals are recorded into managers and reportedNames.
    void SetUp() override
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import Murrowvane.Devtools\nFacialAnimationEditorPreview { width: 400; height: 600 }", QUrl());
        // qobject_cast gives null if the created object is not a preview, and the assert then
        // prints the component's errors; the unique_ptr owns what create returned.
        preview.reset(qobject_cast<FacialAnimationEditorPreview *>(component.create()));
        ASSERT_TRUE(preview) << component.errorString().toStdString();
        // The manager arrives wrapped in a QVariant and is unwrapped to a FaceHandle.
        QObject::connect(preview.get(), &FacialAnimationEditorPreview::managerCreated, preview.get(),
                         [this](const QVariant &manager) { managers.push_back(manager.value<FaceHandle>()); });
        QObject::connect(preview.get(), &FacialAnimationEditorPreview::blendShapesLoaded, preview.get(),
                         [this](const QStringList &names) { reportedNames.append(names); });
    }

    // The bundled feminine.glb, found through the avatars path.
    static QUrl avatarModel()
    {
        return QUrl::fromLocalFile(QDir(ResourceBundle::avatarsPath()).filePath(QStringLiteral("feminine.glb")));
    }

    // Sets the avatar (a fresh random id, or none), then the model URL, and calls updateNow so the
    // inputs take effect at once.
    void show(const QUrl &model, bool withAvatar)
    {
        StoredAvatar avatar;
        avatar.id = QUuid::createUuid();
        preview->setAvatarValue(withAvatar ? QVariant::fromValue(avatar) : QVariant());
        preview->setModelURL(model);
        preview->updateNow();
    }

    // Declared before the preview, so they are built before it and destroyed after it, while its
    // delays can still run on them.
    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    LogCapture log;
    QQmlEngine engine;
    std::unique_ptr<FacialAnimationEditorPreview> preview;
    std::vector<FaceHandle> managers;
    QList<QStringList> reportedNames;
};
} // namespace

// configureCamera adds a root child "rpm_camera" with a 35° perspective camera and makes it the
// view's point of view. A second call reuses that node.
TEST(FacialAnimationEditorPreviewFraming, TheCameraFitsTheWholeHeight)
{
    struct Case
    {
        const char *name;
        std::shared_ptr<Scene> scene;
        glm::vec3 position;
    };
    // For the standing figure: tan(17.5°) ≈ 0.3153, 0.9 / 0.3153 ≈ 2.854, × 1.05 ≈ 2.997, so the
    // camera sits at z 2.997 level with the middle height 0.9.
    const QList<Case> cases = {
        // 1.8 high from the floor: 0.9 / tan(17.5°) × 1.05 in front of the middle.
        {"standing figure", sphereScene(0.9f, {0.0f, 0.9f, 0.0f}), {0.0f, 0.9f, 2.99714f}},
        {"placeholder", createPlaceholderScene(), {0.0f, 0.0f, 0.49952f}},
        // Nothing to frame: the root's own (empty) box.
        {"no geometry", Scene::make(), {0.0f, 0.0f, 0.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        SceneView view;
        FacialAnimationEditorPreview::Coordinator::configureCamera(view, *c.scene);
        const std::shared_ptr<SceneNode> camera = c.scene->rootNode()->childNamed(QStringLiteral("rpm_camera"));
        ASSERT_TRUE(camera && camera->camera());
        EXPECT_EQ(view.pointOfView(), camera);
        EXPECT_EQ(camera->camera()->fieldOfView, 35.0);
        EXPECT_FALSE(camera->camera()->usesOrthographicProjection);
        // The position is computed in floats, so each axis is compared within 1e-4.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(camera->position()[axis], c.position[axis], 1e-4) << axis;
        EXPECT_TRUE(log.contains(QStringLiteral("📷 FacialAnimationEditorPreview: Camera configured")));
        EXPECT_TRUE(log.contains(QStringLiteral("   Position: (")));
        EXPECT_TRUE(log.contains(QStringLiteral("   Looking at: (")));
        // Framing again reuses the camera.
        FacialAnimationEditorPreview::Coordinator::configureCamera(view, *c.scene);
        // The second call must return the same node, not add another rpm_camera.
        EXPECT_EQ(c.scene->rootNode()->childNamed(QStringLiteral("rpm_camera")), camera);
    }
}

// setupLighting adds an ambient light (colour 0.6) and a directional light (intensity 1000, no
// shadow) only when the scene has no light anywhere.
TEST(FacialAnimationEditorPreviewFraming, LightsAreAddedOnlyToAModelWithoutAny)
{
    const auto bare = sphereScene(0.5f, {});
    FacialAnimationEditorPreview::Coordinator::setupLighting(*bare);
    const auto added = lightsOf(*bare);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->type, Light::Type::ambient);
    EXPECT_EQ(added[0]->color, glm::vec3(0.6f));
    EXPECT_EQ(added[1]->type, Light::Type::directional);
    EXPECT_FALSE(added[1]->castsShadow);
    EXPECT_EQ(added[1]->intensity, 1000.0f);

    // A light deep in the model is enough.
    const auto lit = sphereScene(0.5f, {});
    auto lamp = SceneNode::make(QStringLiteral("lamp"));
    lamp->setLight(std::make_shared<Light>());
    // The lamp hangs under body, not the root, so the search must look below the root's children.
    lit->rootNode()->children().front()->addChild(lamp);
    FacialAnimationEditorPreview::Coordinator::setupLighting(*lit);
    EXPECT_EQ(lightsOf(*lit).size(), 1u);
}

// A model with an avatar is lit and framed before the view gets it. The manager comes on the next
// timer turn, and the names come 0.5 s after the manager is handed back.
TEST_F(FacialAnimationEditorPreviewTest, AnAvatarsModelReportsItsFaceThenItsNames)
{
    ASSERT_TRUE(preview->sceneView());
    EXPECT_TRUE(preview->sceneView()->scene()); // an empty scene before any model
    // Lit and framed by the time the view has it: its first picture is the final one.
    std::size_t lightsWhenShown = 0;
    bool framedWhenShown = false;
    // Runs when the view receives the new scene, so the lights and camera it sees are those
    // present at that moment.
    QObject::connect(preview->sceneView(), &SceneView::sceneChanged, preview.get(), [&] {
        lightsWhenShown = lightsOf(*preview->sceneView()->scene()).size();
        const auto eye = preview->sceneView()->pointOfView();
        framedWhenShown = eye && eye->parent() == preview->sceneView()->scene()->rootNode();
    });
    show(avatarModel(), true);
    EXPECT_GT(lightsWhenShown, 0u);
    EXPECT_TRUE(framedWhenShown);
    EXPECT_TRUE(log.contains(QStringLiteral("🎬 FacialAnimationEditorPreview: Loading model from feminine.glb")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ FacialAnimationEditorPreview: Model loaded successfully")));
    // The manager is announced on the next timer turn, not during the load; flush runs that turn.
    EXPECT_TRUE(managers.empty()); // on the next turn
    timers.flush();
    ASSERT_EQ(managers.size(), 1u);
    const FaceHandle face = managers.front();
    EXPECT_EQ(face->sceneRoot(), preview->sceneView()->scene()->rootNode());

    // The editor hands the manager back in; half a second after the load
    // the names come, sorted.
    preview->setFacialAnimationManagerValue(QVariant::fromValue(face));
    preview->updateNow();
    timers.advance(0.49);
    EXPECT_TRUE(reportedNames.isEmpty());
    timers.advance(0.01);
    ASSERT_EQ(reportedNames.size(), 1);
    // The expected list is the manager's own names, sorted.
    QStringList expected(face->availableBlendShapes().begin(), face->availableBlendShapes().end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reportedNames.first(), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("jawOpen")));

    // The same address again, or other inputs alone, load nothing.
    preview->setFacialAnimationManagerValue(QVariant());
    show(avatarModel(), true);
    timers.advance(1.0);
    EXPECT_EQ(log.count(QStringLiteral("Loading model from")), 1);
    EXPECT_EQ(managers.size(), 1u);
}

// Without an avatar the model still loads, but no manager or names are reported.
TEST_F(FacialAnimationEditorPreviewTest, WithoutAnAvatarTheModelShowsWithoutAFace)
{
    show(avatarModel(), false);
    timers.advance(1.0);
    EXPECT_TRUE(managers.empty());
    EXPECT_TRUE(reportedNames.isEmpty());
    // The model's Armature node is in the scene, so the model itself was shown.
    EXPECT_TRUE(preview->sceneView()->scene()->rootNode()->childNamed(QStringLiteral("Armature")));
}

// An unreadable file logs the loader's error and falls back to a sphere. A manager is still
// announced, and its report is one empty name list.
TEST_F(FacialAnimationEditorPreviewTest, AModelThatCannotBeReadShowsTheSphereWithAnEmptyFace)
{
    show(QUrl::fromLocalFile(QStringLiteral("/nonexistent/avatar.glb")), true);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ GltfLoader error: ")));
    timers.flush();
    ASSERT_EQ(managers.size(), 1u);
    preview->setFacialAnimationManagerValue(QVariant::fromValue(managers.front()));
    preview->updateNow();
    timers.advance(0.5);
    EXPECT_EQ(reportedNames, QList<QStringList>{QStringList()});
    // Not tried again for the same address.
    show(QUrl::fromLocalFile(QStringLiteral("/nonexistent/avatar.glb")), true);
    // The failed URL counts as loaded, so showing it again starts no second load.
    EXPECT_EQ(log.count(QStringLiteral("Loading model from")), 1);
}
