/*
 * Checks AnimationsWindowController and the window it owns. It covers the size rule, creation
 * hidden with Idle selected, reopening with the last category, and the window's lifetime being
 * tied to the controller. It also covers warnings when the stage lacks a face or helper, following
 * a face that arrives late or is replaced, resetting the face on close, and playing on the scene
 * shown by the coordinator's hosting item. The fixture gives each test a coordinator, and giveFace
 * builds a separate avatar scene for each new FacialAnimationManager.
 */
#include "../stage/StageFixture.h"
#include "../stage/StageFixtures.h"

#include "conversation/animations_window/AnimationsWindowController.h"
#include "conversation/controls/GenderProvider.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"
#include "stage/AnimationStateHelper.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/FacialAnimationManager.h"

#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>

namespace {
TEST(AnimationsWindowSize, SixtyByFiftyPercentOfTheVisibleFrameAtLeast800By600)
{
    // Width is 60% and height 50% of the frame, each at least 800 and 600. So 1440×875 gives
    // 864×437.5, raised to 864×600, and 2560×1415 gives 1536×707.5. With no frame the result
    // equals 60% of 1920 by 600.
    const std::pair<std::optional<QRectF>, QSizeF> cases[] = {
        {QRectF(0, 0, 1440, 875), QSizeF(864, 600)},
        {QRectF(0, 0, 1280, 775), QSizeF(800, 600)},
        {QRectF(0, 25, 2560, 1415), QSizeF(1536, 707.5)},
        {std::nullopt, QSizeF(1152, 600)},
    };
    for (const auto &[frame, size] : cases)
        EXPECT_EQ(AnimationsWindowController::windowSize(frame), size);
}

class AnimationsWindowTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        coordinator = std::make_unique<AvatarOverlayCoordinator>(library->avatarSource());
    }
    void TearDown() override
    {
        controller.reset();
        coordinator.reset();
        StageTest::TearDown();
    }

    void makeController() { controller = std::make_unique<AnimationsWindowController>(coordinator.get(), &gender); }

    // A face on a scene of its own, handed to the coordinator.
    FacialAnimationManager *giveFace()
    {
        // The scene is kept in faceScene so it lives as long as the test.
        faceScene = makeAvatarScene();
        auto *face = new FacialAnimationManager(faceScene->rootNode());
        face->setup();
        coordinator->setFacialAnimationManager(std::unique_ptr<FacialAnimationManager>(face));
        return face;
    }

    GenderProvider gender{AvatarGender::female};
    std::unique_ptr<AvatarOverlayCoordinator> coordinator;
    std::unique_ptr<AnimationsWindowController> controller;
    std::shared_ptr<Scene> faceScene;
};

TEST_F(AnimationsWindowTest, MadeHiddenThenReopensAsItWasLeft)
{
    makeController();
    AnimationsWindow *window = controller->window();
    EXPECT_EQ(window->title(), "Animations");
    EXPECT_EQ(window->minimumSize(), QSize(600, 400));
    EXPECT_EQ(window->status(), QQuickView::Ready);
    EXPECT_FALSE(window->isVisible());
    // The starting size comes from the screen's available geometry through windowSize.
    const QSizeF expected = AnimationsWindowController::windowSize(window->screen()->availableGeometry());
    EXPECT_EQ(window->size(), expected.toSize());
    // The view asked for Idle as it appeared.
    EXPECT_EQ(controller->viewModel()->selectedCategoryRawValue(), "Idle");

    controller->showWindow();
    EXPECT_TRUE(window->isVisible());
    // Closing only hides the window, so the view model and its Dance choice survive until the next
    // show.
    controller->viewModel()->selectCategory("Dance");
    window->close();
    EXPECT_FALSE(window->isVisible());
    controller->showWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller->viewModel()->selectedCategoryRawValue(), "Dance");
    // The window goes with its controller.
    QPointer<AnimationsWindow> gone(window);
    // Destroying the controller deletes the window, which QPointer reports as null.
    controller.reset();
    EXPECT_FALSE(gone);
}

TEST_F(AnimationsWindowTest, MissingStagePiecesOnlyWarn)
{
    makeController(); // no face, no body player yet
    LogCapture log;
    AnimationsViewModel *model = controller->viewModel();
    // With no AnimationStateHelper on the coordinator, activating a card only logs a warning.
    model->activateAnimation(model->animationConfigs().value(0).groupId);
    EXPECT_TRUE(log.contains("⚠️ AnimationStateHelper not available, cannot play animation"));
    model->selectCategory("Emotions");
    EXPECT_TRUE(model->emotions().isEmpty());
    model->activateEmotion("happy");
    EXPECT_TRUE(log.contains("⚠️ AnimationsView: FacialAnimationManager is nil"));
    log.clear();
    // Showing and closing without a face logs nothing, so no neutral reset is attempted.
    controller->showWindow();
    controller->window()->close();
    EXPECT_TRUE(log.lines().isEmpty());

    // Without a scene view the helper has no scene.
    AnimationStateHelper helper(coordinator.get());
    coordinator->setAnimationStateHelper(&helper);
    model->selectCategory("Idle");
    model->activateAnimation(model->animationConfigs().value(0).groupId);
    EXPECT_TRUE(log.contains("⚠️ AnimationStateHelper: Scene not available"));
}

TEST_F(AnimationsWindowTest, EmotionsAndTheResetOnClose)
{
    FacialAnimationManager *face = giveFace();
    makeController();
    AnimationsViewModel *model = controller->viewModel();
    model->selectCategory("Emotions");
    // The Emotions list is exactly the face's available emotions.
    EXPECT_EQ(model->emotionIds(), face->availableEmotions());
    EXPECT_FALSE(model->emotionIds().isEmpty());

    bool applied = false;
    face->setOnFaceStateChanged([&](bool isApplied) { applied = isApplied; });
    model->activateEmotion("happy");
    EXPECT_TRUE(applied);

    LogCapture log;
    // Closing resets the face to neutral, which the state callback reports as false.
    controller->showWindow();
    controller->window()->close();
    EXPECT_TRUE(log.contains("🔄 AnimationsWindow closing - resetting face to neutral"));
    EXPECT_FALSE(applied);

    // The stage replaces the face: the window follows to the new one.
    FacialAnimationManager *next = giveFace();
    // Flushes deferred deletions so the replaced manager is destroyed before checking that the
    // model now points at the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old one goes
    EXPECT_EQ(model->facialAnimationManager(), next);
}

TEST_F(AnimationsWindowTest, AWindowMadeBeforeTheFaceFollowsTheStage)
{
    makeController(); // the face comes later, as the avatar loads
    AnimationsViewModel *model = controller->viewModel();
    model->selectCategory("Emotions");
    EXPECT_TRUE(model->emotions().isEmpty());

    QSignalSpy redraws(model, &AnimationsViewModel::contentChanged);
    FacialAnimationManager *face = giveFace();
    // A window made before the face learns of it through the FacialAnimationManagerReady bus event
    // and redraws once.
    EventBus::shared().post(BusEvents::FacialAnimationManagerReady, face);
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(model->emotionIds(), face->availableEmotions());

    bool applied = false;
    face->setOnFaceStateChanged([&](bool isApplied) { applied = isApplied; });
    model->activateEmotion("happy");
    EXPECT_TRUE(applied);
}

TEST_F(AnimationsWindowTest, PlaysOnTheOverlaysScene)
{
    QQuickItem root;
    // The SceneView is a child of root, and root is set as the hosting controller, so the helper
    // finds the scene through it.
    auto *sceneView = new SceneView(&root);
    auto scene = makeAvatarScene();
    sceneView->setScene(scene);
    coordinator->setHostingController(&root);
    AnimationStateHelper helper(coordinator.get());
    coordinator->setAnimationStateHelper(&helper);
    makeController();

    LogCapture log;
    AnimationsViewModel *model = controller->viewModel();
    model->selectCategory("Dance");
    const auto files = [model] {
        QStringList names;
        for (const AnimationConfig &config : model->animationConfigs())
            names.append(config.filename);
        return names;
    };
    EXPECT_EQ(files(), (QStringList{"F_Dance_001", "F_Dance_002", "Dance_Disco"}));
    // No state callback is set here, so the log says NIL. The played file becomes the helper's
    // current key.
    model->activateAnimation(QStringLiteral("F_Dance_002"));
    EXPECT_TRUE(log.contains("🎬 AnimationStateHelper: Calling onAnimationStateChanged(true) - callback is NIL"));
    EXPECT_EQ(helper.currentRandomAnimationKey(), "F_Dance_002");

    // A gender change shows and plays the other gender's files, and those
    // for everyone stay.
    QSignalSpy redraws(model, &AnimationsViewModel::contentChanged);
    gender.setGender(AvatarGender::male);
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(files(), (QStringList{"M_Dance_001", "M_Dance_002", "Dance_Disco"}));
    model->activateAnimation(QStringLiteral("M_Dance_002"));
    EXPECT_EQ(helper.currentRandomAnimationKey(), "M_Dance_002");
    // A female file is not in the male list, so activating it changes nothing.
    model->activateAnimation(QStringLiteral("F_Dance_002")); // not the male avatar's: refused
    EXPECT_EQ(helper.currentRandomAnimationKey(), "M_Dance_002");
    model->activateAnimation(QStringLiteral("Dance_Disco"));
    EXPECT_EQ(helper.currentRandomAnimationKey(), "Dance_Disco");
}
} // namespace
