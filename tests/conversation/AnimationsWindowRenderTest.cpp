/*
 * Renders the real AnimationsWindow with the generated catalogue and saves PNGs to
 * MURROWVANE_RENDER_DIR. Along the way it checks which category button is drawn blue and which
 * preview file each card uses. The fixture owns an AvatarOverlayCoordinator and the controller
 * built on it. TearDown destroys them in that dependent order and reloads the shared favourites
 * from settings.
 */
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
#include "support/ViewDriver.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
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
        // The controller goes first because it holds the coordinator's pointer.
        controller.reset();
        coordinator.reset();
        FavoriteAnimationsService::shared().loadFavorites();
        StageTest::TearDown();
    }

    // A frame drawn since the last change.
    QImage grab()
    {
        // Waits for a new frame so the grab shows the latest model change.
        EXPECT_TRUE(ViewDriver::nextFrame(controller->window()));
        return controller->window()->grabWindow();
    }

    // The categories whose button is drawn blue (most of its pixels) in the
    // picture; the others must show next to no blue.
    QStringList blueCategories(const QImage &picture)
    {
        QStringList blue;
        QQuickItem *root = controller->window()->rootObject();
        // Item geometry is in logical pixels. Multiplying by the device pixel ratio maps it to
        // image pixels, so a 100×30 button at ratio 2 covers 200×60 pixels.
        const qreal scale = picture.devicePixelRatio();
        for (const QString &category : controller->viewModel()->categories()) {
            const QQuickItem *button = ViewDriver::findItem(root, QStringLiteral("category-") + category);
            EXPECT_TRUE(button) << category.toStdString();
            if (!button)
                continue;
            const QRectF area = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            // The scaled right and bottom edges lie one past the last pixel, hence the -1, and the
            // rectangle is clipped to the picture.
            const QRect pixels = QRect(QPoint(int(area.left() * scale), int(area.top() * scale)),
                                       QPoint(int(area.right() * scale) - 1, int(area.bottom() * scale) - 1))
                                     .intersected(picture.rect());
            if (pixels.isEmpty())
                continue; // scrolled out of the bar
            int blueCount = 0;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                for (int x = pixels.left(); x <= pixels.right(); ++x) {
                    const QColor colour = picture.pixelColor(x, y);
                    // A pixel counts as blue when its blue channel exceeds red by more than 80 and
                    // green by more than 40.
                    if (colour.blue() > colour.red() + 80 && colour.blue() > colour.green() + 40)
                        ++blueCount;
                }
            }
            // Above 60% blue marks the selected button; a share between 10% and 60% fails the
            // test.
            const double share = double(blueCount) / double(pixels.width() * pixels.height());
            if (share > 0.6)
                blue.append(category);
            else
                EXPECT_LT(share, 0.1) << category.toStdString() << " is partly blue"; // the text's fringes at most
        }
        return blue;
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
    // Starts from no stored favourites, then stars one female idle so the render shows a filled
    // star.
    QSettings().remove(FavoriteAnimationsService::favoritesKey);
    FavoriteAnimationsService::shared().loadFavorites();
    FavoriteAnimationsService::shared().toggleFavorite(QStringLiteral("F_Standing_Idle_002"), AnimationCategory::idle);

    coordinator = std::make_unique<AvatarOverlayCoordinator>(library->avatarSource());
    auto scene = makeAvatarScene();
    // The face is handed to the coordinator as an owned pointer, so the Emotions grid has ids to
    // show.
    auto *face = new FacialAnimationManager(scene->rootNode());
    face->setup();
    coordinator->setFacialAnimationManager(std::unique_ptr<FacialAnimationManager>(face));
    controller = std::make_unique<AnimationsWindowController>(coordinator.get(), &gender);
    controller->window()->resize(900, 620);
    controller->showWindow();
    // A grab is only attempted once the window is exposed on the display.
    ASSERT_TRUE(waitUntil([&] { return controller->window()->isExposed(); }));

    const QImage idle = grab();
    ASSERT_FALSE(idle.isNull());
    EXPECT_TRUE(idle.save(renderPath(QStringLiteral("animations-idle-female"))));
    // The selected category's button is blue, and only that one.
    EXPECT_EQ(blueCategories(idle), QStringList{"Idle"});
    // Every card shows the build's picture of its animation for the gender.
    EXPECT_EQ(imageFileNames(column(controller->viewModel()->animations(), "previewImage")),
              (QStringList{"female_F_Standing_Idle_001.png", "female_F_Standing_Idle_002.png",
                           "female_F_Idle_Weight_Shift.png", "female_F_Idle_Stretch.png", "female_F_Idle_Hair_Tuck.png"}));

    // Gender and category both change before the next grab, and both must show in that frame.
    gender.setGender(AvatarGender::male);
    controller->viewModel()->selectCategory(QStringLiteral("Dance"));
    const QImage dance = grab();
    EXPECT_TRUE(dance.save(renderPath(QStringLiteral("animations-dance-male"))));
    EXPECT_EQ(blueCategories(dance), QStringList{"Dance"});
    EXPECT_EQ(imageFileNames(column(controller->viewModel()->animations(), "previewImage")),
              (QStringList{"male_M_Dance_001.png", "male_M_Dance_002.png", "male_Dance_Disco.png"}));

    controller->viewModel()->selectCategory(QStringLiteral("Emotions"));
    // An emotion's star is stored under the face category.
    FavoriteAnimationsService::shared().toggleFavorite(QStringLiteral("happy"), AnimationCategory::face);
    EXPECT_TRUE(grab().save(renderPath(QStringLiteral("animations-emotions"))));

    // Shrinks to the window's smallest allowed size to render the cramped layout.
    controller->window()->resize(600, 400);
    controller->viewModel()->selectCategory(QStringLiteral("Idle"));
    EXPECT_TRUE(grab().save(renderPath(QStringLiteral("animations-idle-small"))));
}
} // namespace
