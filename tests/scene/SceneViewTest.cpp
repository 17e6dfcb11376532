#include "scene/AnimationPlayer.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/SceneView.h"

#include "support/TestSupport.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {
// Before the application object: OpenGL for Qt Quick, windows with alpha.
const bool graphicsConfigured = (SceneView::configureGraphics(), true);

struct Shown
{
    std::shared_ptr<Scene> scene;
    std::shared_ptr<SceneNode> camera;
};

Shown sphereScene(const QColor &color)
{
    Shown shown{Scene::make(), SceneNode::make("rpm_camera")};
    auto sphere = SceneNode::make();
    sphere->setGeometry(Geometry::makeSphere(0.15f));
    sphere->geometry()->firstMaterial()->setDiffuseColor(color);
    shown.scene->rootNode()->addChild(sphere);
    auto light = SceneNode::make();
    light->setLight(std::make_shared<Light>());
    shown.scene->rootNode()->addChild(light);
    auto ambient = SceneNode::make();
    ambient->setLight(std::make_shared<Light>());
    ambient->light()->type = Light::Type::ambient;
    ambient->light()->intensity = 300;
    shown.scene->rootNode()->addChild(ambient);
    auto camera = std::make_shared<Camera>();
    camera->usesOrthographicProjection = true;
    camera->orthographicScale = 0.3;
    camera->zNear = 0.01;
    shown.camera->setCamera(camera);
    shown.camera->setPosition({0, 0, 5});
    shown.scene->rootNode()->addChild(shown.camera);
    return shown;
}

class SceneViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(graphicsConfigured);
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->load(QUrl(QStringLiteral("qrc:/scenetest/TwoViews.qml")));
        ASSERT_EQ(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        ASSERT_TRUE(window);
        left = window->findChild<SceneView *>("left");
        right = window->findChild<SceneView *>("right");
        ASSERT_TRUE(left && right);
    }

    static void show(SceneView *view, const Shown &shown)
    {
        view->setScene(shown.scene);
        view->setPointOfView(shown.camera);
    }

    // Waits until the view shows the scene as it stands now.
    static bool drawnAsItIs(SceneView *view)
    {
        view->refresh();
        return waitUntil([&] { return view->isFrameCurrent(); });
    }

    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    SceneView *left = nullptr;
    SceneView *right = nullptr;
};

// Lit colours with a highlight: the named channel clearly leads.
bool isRed(QRgb c)
{
    return qAlpha(c) == 255 && qRed(c) > 150 && qGreen(c) + 80 < qRed(c) && qBlue(c) + 80 < qRed(c);
}

bool isGreen(QRgb c)
{
    return qAlpha(c) == 255 && qGreen(c) > 150 && qRed(c) + 80 < qGreen(c) && qBlue(c) + 80 < qGreen(c);
}
} // namespace

TEST_F(SceneViewTest, TwoViewsDrawTheirOwnScenesSideBySide)
{
    const Shown red = sphereScene(Qt::red);
    red.scene->rootNode()->children().front()->setPosition({0, 0.1f, 0}); // up by 50 pixels
    show(left, red);
    show(right, sphereScene(Qt::green));
    ASSERT_TRUE(drawnAsItIs(left));
    ASSERT_TRUE(drawnAsItIs(right));
    const QImage image = window->grabWindow().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(400, 300) * window->effectiveDevicePixelRatio());
    EXPECT_TRUE(isRed(image.pixel(100, 100))) << std::hex << image.pixel(100, 100);
    EXPECT_EQ(qAlpha(image.pixel(100, 190)), 0) << "up is up";
    EXPECT_TRUE(isGreen(image.pixel(300, 150))) << std::hex << image.pixel(300, 150);
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0) << "transparent around the models";

    // The view's own snapshot: the same picture without the window.
    const QImage snapshot = left->snapshot().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(snapshot.size(), QSize(200, 300));
    EXPECT_TRUE(isRed(snapshot.pixel(100, 100)));
    EXPECT_EQ(qAlpha(snapshot.pixel(100, 190)), 0);
    EXPECT_EQ(qAlpha(snapshot.pixel(2, 2)), 0);
}

TEST_F(SceneViewTest, AntialiasingChangesAtRunTime)
{
    show(left, sphereScene(Qt::red));
    for (auto mode : {SceneView::None, SceneView::Multisampling2X, SceneView::Multisampling4X}) {
        left->setAntialiasingMode(mode);
        ASSERT_TRUE(drawnAsItIs(left)) << mode;
        const QImage image = window->grabWindow().convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(isRed(image.pixel(100, 150))) << mode;
    }
}

TEST_F(SceneViewTest, ThePlayingViewAdvancesAnimationsAndRunsTheirEventsAfterTheFrame)
{
    Shown shown = sphereScene(Qt::red);
    auto clip = std::make_shared<AnimationClip>();
    // Long passes, so that even a slow frame on a loaded machine crosses the
    // key time only once.
    clip->samplers.push_back({{0.0f, 2.0f}, {0, 0, 0, 0.1f, 0, 0}, 3, AnimationClip::Interpolation::linear});
    clip->channels.push_back({"", AnimationClip::Path::translation, 0});
    clip->computeDuration();
    const auto sphere = shown.scene->rootNode()->children().front();
    sphere->setName("ball");
    clip->channels.front().targetName = "ball";
    auto player = AnimationPlayer::make(clip);
    player->setRepeatCount(std::numeric_limits<double>::infinity());
    int fired = 0;
    player->setEvents({{0.05, [&] {
                            ++fired;
                            // A handler may change the players: the frame is over by now.
                            shown.scene->rootNode()->removeAllAnimations();
                        }}});
    shown.scene->rootNode()->addAnimationPlayer(player, "move");
    player->play();

    left->setPlaying(false);
    show(left, shown);
    processEventsFor(300ms);
    EXPECT_EQ(fired, 0) << "a paused view does not advance";
    left->setPlaying(true);
    player->play(); // from the start: the first crossing is 0.1 s away
    ASSERT_TRUE(waitUntil([&] { return fired > 0; }, 10s));
    processEventsFor(200ms);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(shown.scene->rootNode()->animationKeys().isEmpty());
}

TEST_F(SceneViewTest, ViewAlphaFadesAndReportsTheEnd)
{
    show(left, sphereScene(Qt::red));
    bool done = false;
    left->fadeViewAlpha(0.0, 0.2, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(left->viewAlpha(), 0.0);
    EXPECT_EQ(left->opacity(), 0.0);

    // A fade replaced by another one never reports.
    bool first = false;
    bool second = false;
    left->fadeViewAlpha(1.0, 0.3, [&] { first = true; });
    left->fadeViewAlpha(1.0, 0.1, [&] { second = true; });
    ASSERT_TRUE(waitUntil([&] { return second; }));
    processEventsFor(400ms);
    EXPECT_FALSE(first);
    EXPECT_EQ(left->viewAlpha(), 1.0);
}

// The view copies the scene at every tick but draws only a frame that
// differs from the one on show, and nothing while its window is hidden.
TEST_F(SceneViewTest, DrawsOnlyWhatChangedAndNothingWhileHidden)
{
    const Shown red = sphereScene(Qt::red);
    show(left, red);
    ASSERT_TRUE(drawnAsItIs(left));
    const int drawn = left->renderedFrameCount();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(drawnAsItIs(left));
    EXPECT_EQ(left->renderedFrameCount(), drawn) << "the same frame is not drawn again";

    red.scene->rootNode()->children().front()->setPosition({0, 0.05f, 0});
    ASSERT_TRUE(drawnAsItIs(left));
    EXPECT_EQ(left->renderedFrameCount(), drawn + 1);

    window->hide();
    red.scene->rootNode()->children().front()->setPosition({0, -0.05f, 0});
    left->refresh();
    // A frame handed to the render thread would be pending from here on.
    EXPECT_TRUE(left->isFrameCurrent()) << "hidden: nothing handed over";
    EXPECT_EQ(left->renderedFrameCount(), drawn + 1) << "hidden";
    window->show();
    ASSERT_TRUE(waitUntil([&] { return left->renderedFrameCount() == drawn + 2 && left->isFrameCurrent(); }));
}

// A view larger than its window (the desktop avatar's is twice its
// container) draws only the part inside the window, at the window's pixel
// scale: the same picture as that part of the whole view.
TEST_F(SceneViewTest, DrawsOnlyThePartInsideItsWindow)
{
    QQuickWindow small;
    small.resize(200, 150);
    small.setColor(Qt::transparent);
    auto *view = new SceneView(small.contentItem());
    view->setPosition({-100, -75});
    view->setSize({400, 300});
    view->setAntialiasingMode(SceneView::None);
    const Shown red = sphereScene(Qt::red);
    red.scene->rootNode()->children().front()->setPosition({0.1f, 0.05f, 0}); // off centre: up and right
    show(view, red);
    small.show();
    ASSERT_TRUE(drawnAsItIs(view));
    const qreal scale = small.effectiveDevicePixelRatio();
    EXPECT_EQ(view->visibleRect(), QRectF(100, 75, 200, 150));
    EXPECT_EQ(view->visiblePixelSize(), QSize(200, 150) * scale);

    const QImage shown = small.grabWindow().convertToFormat(QImage::Format_ARGB32);
    const QImage whole = view->snapshot().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(200, 150) * scale);
    const QPoint inWhole(int(100 * scale), int(75 * scale));
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = whole.pixel(inWhole + QPoint(x, y));
            differing += std::abs(qAlpha(a) - qAlpha(b)) > 8 || std::abs(qRed(a) - qRed(b)) > 8;
        }
    }
    EXPECT_LT(differing, shown.width() * shown.height() / 200);
    EXPECT_TRUE(isRed(shown.pixel(int(150 * scale), int(50 * scale)))) << std::hex << shown.pixel(150, 50);
}
