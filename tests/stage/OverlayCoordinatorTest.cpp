/*
 * Exercises AvatarOverlayCoordinator on the stage fixture: finding a scene view in a hosted item
 * tree, boosting and restoring that view's frame rate, sizing the anchor model from the settings'
 * avatar height, reading the active avatar's gender, owning the latest facial animation manager
 * and starting a fall on every drag release. SetUp builds the coordinator on the fixture library's
 * avatar source, and TearDown destroys it before the base fixture tears down. A last test shows
 * that any ActiveAvatarSource implementation is enough, without the library.
 */
#include "StageFixture.h"
#include "StageFixtures.h"

#include "core/ActiveAvatarSource.h"
#include "platform/Log.h"
#include "scene/Scene.h"
#include "scene/SceneView.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/FacialAnimationManager.h"

#include <QQuickItem>
#include <QWindow>

class OverlayCoordinatorTest : public StageTest
{
protected:
    // A view tree like the avatar view's: the scene view a few levels down,
    // after a sibling subtree without one.
    void hostSceneView()
    {
        // The first subtree holds no scene view, so a depth-first search has to go down into it
        // and come back before it reaches the view under second.
        auto *first = new QQuickItem(&root);
        new QQuickItem(first);
        auto *second = new QQuickItem(&root);
        sceneView = new SceneView(second);
        // 20 is also the settings' minimum that restoreFPS falls back to, so the tests can expect
        // 20 whether a rate was saved or not.
        sceneView->setPreferredFramesPerSecond(20);
        // The coordinator searches below the hosting controller; until one is set, sceneView()
        // returns null.
        coordinator->setHostingController(&root);
    }

    void SetUp() override
    {
        StageTest::SetUp();
        coordinator = std::make_unique<AvatarOverlayCoordinator>(library->avatarSource());
    }
    void TearDown() override
    {
        // The coordinator goes first, while the library's avatar source and settings it was built
        // on still exist.
        coordinator.reset();
        StageTest::TearDown();
    }

    // Declared before coordinator, so root and the items parented to it are destroyed after the
    // coordinator; sceneView is owned by its parent item, not by the fixture.
    QQuickItem root;
    SceneView *sceneView = nullptr;
    std::unique_ptr<AvatarOverlayCoordinator> coordinator;
};

TEST_F(OverlayCoordinatorTest, FindsTheFirstSceneViewDepthFirst)
{
    EXPECT_EQ(AvatarOverlayCoordinator::findSceneView(nullptr), nullptr);
    EXPECT_EQ(coordinator->sceneView(), nullptr);
    hostSceneView();
    // later sits directly under root but after second, so the depth-first search still returns the
    // deeper view found first; given later itself, findSceneView counts the starting item.
    auto *later = new SceneView(&root);
    EXPECT_EQ(coordinator->sceneView(), sceneView);
    EXPECT_EQ(AvatarOverlayCoordinator::findSceneView(later), later);
}

TEST_F(OverlayCoordinatorTest, BoostAndRestoreTheFrameRate)
{
    hostSceneView();
    LogCapture log;
    coordinator->boostFPSForAnimation();
    EXPECT_EQ(sceneView->preferredFramesPerSecond(), 120);
    EXPECT_EQ(coordinator->savedMinFPS(), 20);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Updated FPS to 120 via AvatarOverlayCoordinator")));
    EXPECT_TRUE(log.contains(QStringLiteral("🚀 Boosted FPS to 120 for animation playback")));
    coordinator->restoreFPS();
    EXPECT_EQ(sceneView->preferredFramesPerSecond(), 20);
    // After a restore no saved rate remains, so a later restore cannot return to a stale value.
    EXPECT_FALSE(coordinator->savedMinFPS());
    EXPECT_TRUE(log.contains(QStringLiteral("📉 Restored FPS to 20")));

    // Overlapping boosts (landing while floating) return to the rate from
    // before the first one at the first restore.
    library->avatarSettings()->setMinFrames(30);
    // Changing the settings' minimum frames rate reaches the view at once, without any boost.
    EXPECT_EQ(sceneView->preferredFramesPerSecond(), 30);
    coordinator->boostFPSForAnimation();
    // The second boost keeps the rate saved by the first (30) instead of saving the boosted 120.
    coordinator->boostFPSForAnimation();
    coordinator->restoreFPS();
    EXPECT_EQ(sceneView->preferredFramesPerSecond(), 30);
    coordinator->restoreFPS();
    EXPECT_EQ(sceneView->preferredFramesPerSecond(), 30);
}

TEST_F(OverlayCoordinatorTest, NoBoostWithoutDynamicFrameRateOrSceneView)
{
    // With no scene view nothing is boosted and nothing is saved.
    coordinator->boostFPSForAnimation(); // no scene view yet
    EXPECT_FALSE(coordinator->savedMinFPS());
    hostSceneView();
    sceneView->setPreferredFramesPerSecond(45);
    // With no saved rate, restore uses the settings' minimum: the 45 set by hand becomes 20.
    coordinator->restoreFPS(); // the settings' minimum
    EXPECT_EQ(sceneView->preferredFramesPerSecond(), 20);

    // With dynamic frame rate off, a boost neither changes the rate nor saves one.
    library->avatarSettings()->setDynamicFrameRate(false);
    coordinator->boostFPSForAnimation();
    EXPECT_EQ(sceneView->preferredFramesPerSecond(), 20);
    EXPECT_FALSE(coordinator->savedMinFPS());
}

TEST_F(OverlayCoordinatorTest, FollowsTheAvatarHeightOfItsSettingsStore)
{
    // The width is 0.5625 times the height: 300 gives 168.75, and 400 gives 225.
    EXPECT_EQ(coordinator->anchorModel()->size(), QSizeF(168.75, 300));
    int changes = 0;
    QObject::connect(coordinator->anchorModel(), &AvatarAnchorModel::sizeChanged, [&] { ++changes; });
    library->avatarSettings()->setMaxAvatarHeight(400);
    EXPECT_EQ(coordinator->anchorModel()->size(), QSizeF(225, 400));
    // The counter proves the size is sent once: neither another field nor the same height set
    // again emits sizeChanged.
    library->avatarSettings()->setMinFrames(25); // another field: the height is not sent again
    library->avatarSettings()->setMaxAvatarHeight(400);
    EXPECT_EQ(changes, 1);
}

TEST_F(OverlayCoordinatorTest, GenderOfTheActiveAvatar)
{
    EXPECT_EQ(coordinator->currentAvatarGender(), AvatarGender::universal);
    addAvatar(QStringLiteral("masculine"), AvatarGender::male);
    EXPECT_EQ(coordinator->currentAvatarGender(), AvatarGender::male);
    // With the library gone the coordinator reads no avatar and falls back to universal.
    library.reset();
    EXPECT_EQ(coordinator->currentAvatarGender(), AvatarGender::universal);
}

TEST_F(OverlayCoordinatorTest, OwnsTheLatestFace)
{
    const std::shared_ptr<Scene> scene = makeAvatarScene();
    QPointer<FacialAnimationManager> first = new FacialAnimationManager(scene->rootNode());
    // The unique_ptr hands ownership over; the coordinator becomes the manager's QObject parent.
    coordinator->setFacialAnimationManager(std::unique_ptr<FacialAnimationManager>(first.data()));
    EXPECT_EQ(coordinator->facialAnimationManager(), first);
    EXPECT_EQ(first->parent(), coordinator.get());

    // The face before goes once control is back in the event loop: it may
    // still be on the stack of whoever hands over the new one.
    QPointer<FacialAnimationManager> second = new FacialAnimationManager(scene->rootNode());
    coordinator->setFacialAnimationManager(std::unique_ptr<FacialAnimationManager>(second.data()));
    EXPECT_EQ(coordinator->facialAnimationManager(), second);
    EXPECT_TRUE(first);
    // Only deferred deletes are processed here, so first goes now and no other queued work runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);

    // second is the coordinator's child, so destroying the coordinator deletes it.
    coordinator.reset();
    EXPECT_FALSE(second);
}

TEST_F(OverlayCoordinatorTest, EveryReleaseOfTheDragStartsAFall)
{
    QWindow window;
    AvatarAnchorModel *anchor = coordinator->anchorModel();
    // setupPhysics starts the session with a fall at once, before any drag.
    coordinator->setupPhysics(&window);
    EXPECT_TRUE(anchor->isPhysicsActive()); // at once: the session starts with a fall
    anchor->setDragging(true);
    EXPECT_FALSE(anchor->isPhysicsActive());
    anchor->setDragging(false);
    EXPECT_TRUE(anchor->isPhysicsActive());
    EXPECT_TRUE(coordinator->physicsController()->isFalling());
}

namespace {
// An avatar source of the test's own: the stage needs no avatar library.
class FixedAvatarSource : public ActiveAvatarSource
{
public:
    // Returns whatever the test stored; an empty optional means no active avatar.
    std::optional<StoredAvatar> activeAvatar() const override { return avatar; }
    QUrl fileURL(const QString &fileName) const override { return QUrl::fromLocalFile(QStringLiteral("/avatars/") + fileName); }
    AvatarCreatorSettings *avatarSettings() const override { return settings; }

    std::optional<StoredAvatar> avatar;
    // Parented to the source, so the settings live exactly as long as it does.
    AvatarCreatorSettings *settings = new AvatarCreatorSettings({}, this);
};
} // namespace

TEST(OverlayCoordinatorSourceTest, AnySourceServesTheCoordinator)
{
    FixedAvatarSource source;
    source.settings->setMaxAvatarHeight(400);
    AvatarOverlayCoordinator coordinator(&source);
    // Height 400 from this source's settings gives 225 x 400 at construction, with no library
    // involved.
    EXPECT_EQ(coordinator.anchorModel()->size(), QSizeF(225, 400));
    EXPECT_EQ(coordinator.currentAvatarGender(), AvatarGender::universal);
    StoredAvatar avatar;
    avatar.gender = AvatarGender::female;
    source.avatar = avatar;
    EXPECT_EQ(coordinator.currentAvatarGender(), AvatarGender::female);
    source.settings->setMaxAvatarHeight(300);
    EXPECT_EQ(coordinator.anchorModel()->size(), QSizeF(168.75, 300));
}
