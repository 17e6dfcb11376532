#include "../stage/StageFixture.h"
#include "../stage/StageFixtures.h"
#include "FavoritesTestSupport.h"

#include "conversation/animations_window/AnimationsWindowController.h"
#include "conversation/controls/GenderProvider.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/FacialAnimationManager.h"
#include "stage/FavoriteAnimationsService.h"

#include <QDir>
#include <QImage>
#include <QSettings>

// The animations window under the test display, written to PNG files to
// look at: the generated catalogue's Idle animations for a female avatar
// with one favourite, the male Dance grid, and the emotions.
namespace {
class AnimationsWindowRenderTest : public StageTest
{
protected:
    void TearDown() override
    {
        controller.reset();
        coordinator.reset();
        FavoriteAnimationsService::shared().loadFavorites();
        StageTest::TearDown();
    }

    QImage grab()
    {
        processEventsFor(300ms);
        return controller->window()->grabWindow();
    }

    static QString renderPath(const QString &name)
    {
        return QDir(QStringLiteral(MURROWVANE_RENDER_DIR)).filePath(name + QStringLiteral(".png"));
    }

    GenderProvider gender{AvatarGender::female};
    std::unique_ptr<AvatarOverlayCoordinator> coordinator;
    std::unique_ptr<AnimationsWindowController> controller;
};

TEST_F(AnimationsWindowRenderTest, RendersTheGrids)
{
    QSettings().remove(FavoriteAnimationsService::favoritesKey);
    FavoriteAnimationsService::shared().loadFavorites();
    FavoriteAnimationsService::shared().toggleFavorite(QStringLiteral("F_Standing_Idle_002"), AnimationCategory::idle);

    coordinator = std::make_unique<AvatarOverlayCoordinator>(library->avatarSource());
    auto scene = makeAvatarScene();
    auto *face = new FacialAnimationManager(scene->rootNode());
    face->setup();
    coordinator->setFacialAnimationManager(std::unique_ptr<FacialAnimationManager>(face));
    controller = std::make_unique<AnimationsWindowController>(coordinator.get(), &gender);
    controller->window()->resize(900, 620);
    controller->showWindow();
    ASSERT_TRUE(waitUntil([&] { return controller->window()->isExposed(); }));

    const QImage idle = grab();
    ASSERT_FALSE(idle.isNull());
    EXPECT_TRUE(idle.save(renderPath(QStringLiteral("animations-idle-female"))));
    // The selected category button is blue.
    const QColor corner = idle.pixelColor(14, 14);
    EXPECT_GT(corner.blue(), corner.red());
    // Every card shows the build's picture of its animation for the gender.
    EXPECT_EQ(imageFileNames(column(controller->viewModel()->animations(), "previewImage")),
              (QStringList{"female_F_Standing_Idle_001.png", "female_F_Standing_Idle_002.png",
                           "female_F_Idle_Weight_Shift.png", "female_F_Idle_Stretch.png", "female_F_Idle_Hair_Tuck.png"}));

    gender.setGender(AvatarGender::male);
    controller->viewModel()->selectCategory(QStringLiteral("Dance"));
    EXPECT_TRUE(grab().save(renderPath(QStringLiteral("animations-dance-male"))));
    EXPECT_EQ(imageFileNames(column(controller->viewModel()->animations(), "previewImage")),
              (QStringList{"male_M_Dance_001.png", "male_M_Dance_002.png", "male_Dance_Disco.png"}));

    controller->viewModel()->selectCategory(QStringLiteral("Emotions"));
    FavoriteAnimationsService::shared().toggleFavorite(QStringLiteral("happy"), AnimationCategory::face);
    EXPECT_TRUE(grab().save(renderPath(QStringLiteral("animations-emotions"))));

    controller->window()->resize(600, 400);
    controller->viewModel()->selectCategory(QStringLiteral("Idle"));
    EXPECT_TRUE(grab().save(renderPath(QStringLiteral("animations-idle-small"))));
}
} // namespace
