/*
 * Runs AvatarOverlayWindowController end to end on an X11 display: the window is shown, the avatar
 * scene loads into an AvatarSceneView found under the hosting item, and the anchor model places
 * the avatar, drops it and lands it. The tests check window geometry, input shape, the grabbed
 * picture's transparency, the controls panel's calls, quality switches, screen loss and compositor
 * detection. The fixture records each facial-manager-ready and idle-start event from the shared
 * EventBus into faces and idleStarts. Since loading, falls and face creation finish later in the
 * event loop, checks wait with waitUntil. show() makes a controller, and TearDown destroys it
 * before the base fixture.
 */
#include "StageFixture.h"
#include "StageFixtures.h"

#include "platform/EventBus.h"
#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/AvatarOverlayWindowController.h"
#include "stage/AvatarSCNView.h"
#include "stage/AvatarSceneView.h"
#include "stage/AvatarSceneViewCoordinator.h"
#include "stage/DesktopGeometry.h"
#include "stage/FacialAnimationManager.h"
#include "stage/X11WindowSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <xcb/xcb.h>

namespace {
// Runs during static initialization, before any test creates a window; the bool exists only to
// force the call.
const bool graphicsConfigured = (SceneView::configureGraphics(), true);

// The rows of an image that hold any visible pixel: first and last.
std::pair<int, int> opaqueRows(const QImage &image)
{
    // -1 stays when no row is visible, so an all-transparent image gives {-1, -1}.
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only alpha above half counts, so faint edge pixels do not widen the range.
            if (qAlpha(image.pixel(x, y)) > 128) {
                if (first < 0)
                    first = y;
                last = y;
                // One visible pixel decides the row; the rest of it need not be scanned.
                break;
            }
        }
    }
    return {first, last};
}
} // namespace

class OverlayWindowTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Faces are kept as QPointer, so a test can tell whether an announced manager was deleted
        // later.
        EventBus::shared().observe(BusEvents::FacialAnimationManagerReady, &observer,
                                   [this](const BusEvent &event) { faces << event.object; });
        EventBus::shared().observe(BusEvents::StartRandomIdleAnimations, &observer,
                                   [this](const BusEvent &) { ++idleStarts; });
    }
    void TearDown() override
    {
        // The controller goes first: it still uses the engine, the library's source and the
        // geometry flag below.
        controller.reset();
        // Cleared here so a screenless test cannot carry the flag into the next test.
        DesktopGeometry::setScreenlessForTesting(false);
        StageTest::TearDown();
    }

    AvatarOverlayWindowController &show(const AvatarControlsPanelFactory &makeControlsPanel = {})
    {
        // Grabs, mouse events and the input shape need a mapped window, so show waits for
        // exposure.
        controller = std::make_unique<AvatarOverlayWindowController>(library->avatarSource(), &engine,
                                                                     makeControlsPanel);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        return *controller;
    }

    AvatarSceneView *sceneWrapper() const
    {
        // Null when no avatar is loaded (WithoutAnActiveAvatarTheViewIsEmpty expects exactly
        // that); findChild searches the whole subtree.
        QQuickItem *root = controller->hostingController();
        return root ? root->findChild<AvatarSceneView *>() : nullptr;
    }

    bool waitForScene(const QString &nodeName)
    {
        return waitUntil([&] {
            AvatarSceneView *wrapper = sceneWrapper();
            // Ready means the scene holds the named node, the view has fully faded in (alpha 1),
            // and the frame on screen is current; 15 s covers slow software drawing.
            return wrapper && wrapper->sceneView() && wrapper->sceneView()->scene()
                   && wrapper->sceneView()->scene()->rootNode()->childNamed(nodeName)
                   && wrapper->sceneView()->viewAlpha() == 1.0 && isDrawn(wrapper->sceneView());
        }, 15s);
    }

    // The view's picture is its state as last copied.
    static bool isDrawn(const SceneView *view) { return view->renderedFrameCount() > 0 && view->isFrameCurrent(); }

    // Landing is the end of physics on the anchor model.
    bool waitForLanding()
    {
        // Gravity advances in fixed steps per timer tick, so on a loaded machine
        // (software GL drawing at the boosted rate) a fall takes longer in real time.
        return waitUntil([&] { return !controller->coordinator()->anchorModel()->isPhysicsActive(); }, 30s);
    }

    void saveRender(const QImage &image, const QString &name)
    {
        // Renders go to a folder fixed at build time, to be inspected by hand.
        const QString folder = QStringLiteral(MURROWVANE_RENDER_DIR);
        image.save(folder + QLatin1Char('/') + name);
    }

    // Declared before controller, so the engine is destroyed after the controller that uses it.
    QQmlEngine engine;
    QObject observer;
    QList<QPointer<QObject>> faces;
    int idleStarts = 0;
    std::unique_ptr<AvatarOverlayWindowController> controller;
};

TEST_F(OverlayWindowTest, TheAvatarStandsOnTheBottomLineFramedAndSeeThrough)
{
    addAvatar();
    LogCapture log;
    AvatarOverlayWindowController &overlay = show();
    const QRectF visible = DesktopGeometry::visibleFrame(*QGuiApplication::primaryScreen());
    AvatarAnchorModel *anchor = overlay.coordinator()->anchorModel();

    // First placement: 100 points in from the right, on the bottom line.
    EXPECT_EQ(anchor->position(), QPointF(visible.right() - 168.75 - 100, visible.top()));
    ASSERT_TRUE(waitForLanding());
    // DesktopGeometry counts y upward, so the bottom line is the visible frame's top(); the drag
    // test bears this out, since moving up raises y.
    EXPECT_EQ(anchor->position().y(), visible.top());
    // toQtWindowFrame turns the upward frame into Qt's top-down window geometry.
    EXPECT_EQ(overlay.window()->geometry(), DesktopGeometry::toQtWindowFrame(anchor->windowFrame()));
    // The window is the avatar plus a margin m = 168.75 (the avatar's width): 168.75 + 168.75 =
    // 337.5 wide, 300 + 168.75 = 468.75 tall.
    EXPECT_EQ(overlay.window()->size(), QSize(338, 469)); // 337.5 x 468.75 rounded
    EXPECT_EQ(QSettings().value(QStringLiteral("avatarAnchorY")).toDouble(), visible.top());

    ASSERT_TRUE(waitForScene(QStringLiteral("Armature")));
    AvatarSCNView *view = sceneWrapper()->sceneView();
    // The scene view is twice the avatar's height (600) and overhangs the window: 84.375 (m/2) to
    // the left and 150 above.
    EXPECT_EQ(QRectF(view->position(), view->size()), QRectF(-84.375, -150, 337.5, 600));
    EXPECT_EQ(view->preferredFramesPerSecond(), 20);
    // The default quality, spared on a software renderer (the test display's).
    const bool software = SceneView::isSoftwareRenderer(SceneView::openGLRenderer());
    // The default quality is Multisampling2X at full detail; a software renderer gets no
    // antialiasing and reduced detail.
    EXPECT_EQ(view->antialiasingMode(), software ? SceneView::None : SceneView::Multisampling2X);
    EXPECT_EQ(view->reducedDetail(), software);
    EXPECT_TRUE(view->scene()->rootNode()->childNamed(QStringLiteral("Armature"))->animationPlayer(
        QStringLiteral("F_Standing_Idle_001")));
    // Four lights with shadows are what the default quality sets up.
    EXPECT_TRUE(log.contains(QStringLiteral("   💡 Lighting setup complete: 4 lights (quality: with shadows)")));

    // The scene's facial manager first; the controller's own 0.5 s later.
    ASSERT_TRUE(waitUntil([&] { return faces.size() == 2; }));
    // The QPointer is still set: the controller's manager was not deleted after being announced.
    EXPECT_TRUE(faces[1]);
    EXPECT_EQ(overlay.coordinator()->facialAnimationManager(), faces[1].data());
    // A manager with morphers shows it found the loaded model's blend shapes.
    EXPECT_GT(overlay.coordinator()->facialAnimationManager()->morpherCount(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ FacialAnimationManager created and ready")));
    ASSERT_TRUE(waitUntil([&] { return idleStarts == 1; }));
    EXPECT_TRUE(overlay.animationStateHelper()->hasRandomIdleTimer());
    EXPECT_TRUE(overlay.animationStateHelper()->hasAutomaticBlinkTimer());

    // Transparent around the avatar; the model's height spans the avatar
    // rectangle, which sits m/2 = 84 pixels inside the window.
    const QImage image = overlay.window()->grabWindow().convertToFormat(QImage::Format_ARGB32);
    saveRender(image, QStringLiteral("overlay-feminine.png"));
    // Corners stay fully transparent and the middle opaque, so the see-through background and the
    // avatar both show in the grab.
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 3, image.height() - 3)), 0);
    EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 200);
    const auto [top, bottom] = opaqueRows(image);
    // The model spans rows 84 (m/2) to 384 (84 + 300), within 6 pixels.
    EXPECT_NEAR(top, 84, 6);
    EXPECT_NEAR(bottom, 384, 6);

    // MURROWVANE_STAGE_HOLD_MS=<ms> keeps the window up to look at the screen.
    if (const int hold = qEnvironmentVariableIntValue("MURROWVANE_STAGE_HOLD_MS"); hold > 0)
        processEventsFor(std::chrono::milliseconds(hold));

    // Clicks reach the avatar only inside its rectangle.
    EXPECT_EQ(inputShape(*overlay.window()), QList<QRect>{QRect(84, 84, 169, 300)});
    // Points just outside the avatar rectangle pass through, even though they lie inside the
    // window.
    EXPECT_TRUE(overlay.acceptsMouseAt(anchor->avatarRect().center()));
    EXPECT_FALSE(overlay.acceptsMouseAt(anchor->avatarRect().topLeft() + QPointF(-20, 10)));
}

TEST_F(OverlayWindowTest, DragMovesTheAvatarWhichFallsBackAndLands)
{
    addAvatar();
    AvatarOverlayWindowController &overlay = show();
    ASSERT_TRUE(waitForScene(QStringLiteral("Armature")));
    ASSERT_TRUE(waitForLanding());
    AvatarAnchorModel *anchor = overlay.coordinator()->anchorModel();
    const QPointF start = anchor->position();
    QWindow *window = overlay.window();
    // About half of the 337.5 x 468.75 window: 168 and 234.
    const QPoint grip(168, 234); // the middle of the avatar, in window coordinates

    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    // Up 150 in window coordinates raises the anchor by 150, because anchor y counts upward.
    QTest::mouseMove(window, grip + QPoint(-40, -150));
    EXPECT_TRUE(anchor->isDragging());
    EXPECT_FALSE(anchor->isPhysicsActive());
    EXPECT_EQ(anchor->position(), start + QPointF(-40, 150));
    // Lifting the avatar starts a floating animation and asks for a landing once it is dropped.
    EXPECT_TRUE(overlay.shouldPlayLandingAfterFloating);
    EXPECT_TRUE(overlay.animationStateHelper()->currentPhysicsAnimationKey());
    // While dragged the whole window takes input, so the pointer is not lost outside the avatar
    // rectangle.
    EXPECT_EQ(inputShape(*window), QList<QRect>{QRect(QPoint(), window->size())}); // the whole window while dragged
    QTest::mouseMove(window, grip + QPoint(0, -10)); // the window moved with the first step
    // The grip is now in the moved window, so 10 more upward adds to the drag: 150 + 10 = 160.
    EXPECT_EQ(anchor->position(), start + QPointF(-40, 160));
    EXPECT_EQ(window->geometry(), DesktopGeometry::toQtWindowFrame(anchor->windowFrame()));

    QTest::mouseRelease(window, Qt::LeftButton, {}, grip);
    EXPECT_FALSE(anchor->isDragging());
    EXPECT_TRUE(anchor->isPhysicsActive());
    // The drop saves y before the fall: start + 160.
    EXPECT_EQ(QSettings().value(QStringLiteral("avatarAnchorY")).toDouble(), start.y() + 160); // saved at the drop
    ASSERT_TRUE(waitForLanding());
    // The fall brings y back to the bottom line; x keeps the drag's -40.
    EXPECT_EQ(anchor->position(), start + QPointF(-40, 0));
    // The landing animation is started from a queued call that can come
    // after the fall ended; once it plays it takes the floating loop away.
    EXPECT_TRUE(waitUntil([&] { return !overlay.shouldPlayLandingAfterFloating; }));
    EXPECT_TRUE(waitUntil([&] { return !overlay.animationStateHelper()->currentPhysicsAnimationKey(); }));
    // x is saved when the fall ends.
    EXPECT_EQ(QSettings().value(QStringLiteral("avatarAnchorX")).toDouble(), start.x() - 40);
    // After landing, input narrows back to the avatar rectangle: (84, 84), 169 x 300 with 168.75
    // rounded up.
    EXPECT_EQ(inputShape(*window), QList<QRect>{QRect(84, 84, 169, 300)});
}

// What the overlay tells the controls panel it is given.
class RecordingPanel : public AvatarControlsPanel
{
public:
    // Keeps a reference, so the list must outlive the panel; the test resets the controller while
    // calls still exists.
    explicit RecordingPanel(QStringList &calls)
        : m_calls(calls)
    {
    }
    // Records its destruction so a test can see when the controller lets the panel go.
    ~RecordingPanel() override { m_calls.append(QStringLiteral("released")); }
    void setAvatarHovered(bool hovered) override
    {
        m_calls.append(hovered ? QStringLiteral("hovered") : QStringLiteral("left"));
    }
    void updatePosition() override { m_calls.append(QStringLiteral("position")); }
    void updateVisibility() override { m_calls.append(QStringLiteral("visibility")); }
    void orderFront() override { m_calls.append(QStringLiteral("front")); }

private:
    QStringList &m_calls;
};

TEST_F(OverlayWindowTest, TheControlsPanelHearsOfHoverPressesAndFalls)
{
    addAvatar();
    QStringList calls;
    AvatarOverlayCoordinator *madeWith = nullptr;
    // The factory receives the coordinator the overlay built, checked through madeWith.
    AvatarOverlayWindowController &overlay = show([&](AvatarOverlayCoordinator &coordinator) {
        madeWith = &coordinator;
        return std::make_unique<RecordingPanel>(calls);
    });
    EXPECT_EQ(madeWith, overlay.coordinator());
    ASSERT_TRUE(waitForLanding());
    // The end of the start-up fall places the panel and settles its visibility.
    ASSERT_TRUE(waitUntil([&] { return calls.contains(QStringLiteral("visibility")); }));
    // After landing, "position" is immediately followed by "visibility".
    EXPECT_EQ(calls.mid(calls.indexOf(QStringLiteral("position")), 2),
              (QStringList{QStringLiteral("position"), QStringLiteral("visibility")}));

    calls.clear();
    const QPoint grip(168, 234);
    // Hover is read from the cursor when updateHoverState is called, so the cursor is moved first.
    QCursor::setPos(overlay.window()->mapToGlobal(grip));
    overlay.updateHoverState();
    QTest::mouseClick(overlay.window(), Qt::LeftButton, {}, grip);
    QCursor::setPos(overlay.window()->mapToGlobal(QPoint(2, 2)));
    overlay.updateHoverState();
    // Entering gives hovered, the click brings the panel to the front, and leaving gives left, in
    // that order.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("hovered"), QStringLiteral("front"), QStringLiteral("left")}));

    calls.clear();
    controller.reset();
    EXPECT_EQ(calls, QStringList{QStringLiteral("released")});
}

TEST_F(OverlayWindowTest, AClickWithoutMotionMovesNothing)
{
    addAvatar();
    AvatarOverlayWindowController &overlay = show();
    ASSERT_TRUE(waitForLanding());
    // Settings are cleared so that any save by the click would show up.
    QSettings().clear();
    const QPointF start = overlay.coordinator()->anchorModel()->position();
    QTest::mouseClick(overlay.window(), Qt::LeftButton, {}, QPoint(168, 234));
    EXPECT_EQ(overlay.coordinator()->anchorModel()->position(), start);
    EXPECT_FALSE(overlay.coordinator()->anchorModel()->isPhysicsActive());
    EXPECT_FALSE(overlay.shouldPlayLandingAfterFloating);
    // No saved x means no drop happened: a click without motion never starts a drag.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("avatarAnchorX")));
}

TEST_F(OverlayWindowTest, ChangingTheAvatarReloadsBehindAFade)
{
    addAvatar();
    AvatarOverlayWindowController &overlay = show();
    ASSERT_TRUE(waitForScene(QStringLiteral("Armature")));
    AvatarSceneView *wrapper = sceneWrapper();
    // Held so the test can check that the new scene reuses the same camera node.
    const auto camera = wrapper->sceneCoordinator()->sharedCameraNode();
    const auto firstScene = wrapper->sceneView()->scene();
    ASSERT_TRUE(waitUntil([&] { return faces.size() == 2; }));

    LogCapture log;
    addAvatar(QStringLiteral("masculine"), AvatarGender::male);
    // Adding an active avatar triggers the reload; the test waits until the scene object changes.
    ASSERT_TRUE(waitUntil([&] { return wrapper->sceneView()->scene() != firstScene; }));
    ASSERT_TRUE(waitForScene(QStringLiteral("Armature")));
    EXPECT_EQ(sceneWrapper(), wrapper); // the same view, a new scene
    EXPECT_EQ(wrapper->sceneCoordinator()->sharedCameraNode(), camera);
    EXPECT_EQ(camera->parent(), wrapper->sceneView()->scene()->rootNode());
    // The first load announced two faces and the new scene one more: three in all.
    EXPECT_EQ(faces.size(), 3);
    EXPECT_EQ(overlay.coordinator()->facialAnimationManager(), faces.last().data());
    EXPECT_TRUE(log.contains(QStringLiteral("   📷 Using shared camera")));
    // The capture began after the first load, so one model setup shows that only the new avatar
    // was built.
    EXPECT_EQ(log.count(QStringLiteral("   ✓ Model setup complete")), 1);

    // Re-evaluations with the same avatar build nothing.
    library->avatarSettings()->setMaxAvatarHeight(400);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("   ✓ Model already loaded, skipping")); }));
    EXPECT_EQ(overlay.displaySettings()->height(), 400);
    // Height 400 gives width 225, so the window is 225 + 225 = 450 by 400 + 225 = 625.
    EXPECT_EQ(overlay.window()->size(), QSize(450, 625));
}

TEST_F(OverlayWindowTest, ABrokenModelShowsThePlaceholderAndStillAnnouncesTheFace)
{
    // These bytes cannot load as a model, which forces the placeholder path.
    addAvatar(QStringLiteral("broken"), AvatarGender::female, QByteArray("glTF but not really"));
    LogCapture log;
    AvatarOverlayWindowController &overlay = show();
    ASSERT_TRUE(waitUntil([&] { return sceneWrapper() && sceneWrapper()->sceneView()->scene(); }));
    const auto scene = sceneWrapper()->sceneView()->scene();
    EXPECT_TRUE(log.contains(QStringLiteral("   ⚠️ Creating placeholder scene (model failed to load)")));
    EXPECT_TRUE(log.contains(QStringLiteral("   ⚠️ Could not find avatar Armature node for animation")));
    // A face is announced even for the placeholder.
    ASSERT_FALSE(faces.isEmpty());
    EXPECT_TRUE(faces.first());
    ASSERT_TRUE(waitUntil([&] { return idleStarts == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        return sceneWrapper()->sceneView()->viewAlpha() == 1.0 && isDrawn(sceneWrapper()->sceneView());
    }));
    const QImage image = overlay.window()->grabWindow().convertToFormat(QImage::Format_ARGB32);
    saveRender(image, QStringLiteral("overlay-placeholder.png"));
    const QRgb middle = image.pixel(image.width() / 2, image.height() / 2);
    // Red more than twice the green in the middle shows the red placeholder sphere drawn there.
    EXPECT_GT(qRed(middle), 2 * qGreen(middle)); // the red sphere fills the avatar's height
}

TEST_F(OverlayWindowTest, QualityChangesApplyToTheSceneOnScreen)
{
    addAvatar();
    show();
    ASSERT_TRUE(waitForScene(QStringLiteral("Armature")));
    const auto scene = sceneWrapper()->sceneView()->scene();
    // Counts lights only among the root's direct children.
    auto rootLights = [&] {
        int count = 0;
        for (const auto &child : scene->rootNode()->children())
            count += child->light() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(rootLights(), 4);
    library->avatarSettings()->setRenderQuality(RenderQualityMode::economy);
    // Economy drops a light and antialiasing at once, on the same scene object without a reload.
    EXPECT_EQ(rootLights(), 3);
    EXPECT_EQ(sceneWrapper()->sceneView()->antialiasingMode(), SceneView::None);
    EXPECT_EQ(sceneWrapper()->sceneView()->scene(), scene); // not reloaded

    LogCapture log;
    // An event without a quality value changes nothing and logs nothing.
    EventBus::shared().post(BusEvents::RenderQualityChanged); // no "quality": ignored
    EXPECT_TRUE(log.lines().isEmpty());
}

// Picking the quality the settings show (balanced, the default) draws as
// before, also when a later start reads it back from the settings: on a
// software renderer balanced is the lightened balanced, picked or not.
TEST_F(OverlayWindowTest, PickingTheQualityOnShowChangesNothing)
{
    // Gathers every value a quality level sets; the defaulted == compares all of them.
    struct Drawn
    {
        SceneView::Antialiasing antialiasing = SceneView::None;
        bool reducedDetail = false;
        int lights = 0;
        int shadowMapSize = 0;
        float shadowRadius = 0.0f;
        int shadowSamples = 0;
        float shadowDarkness = 0.0f;
        bool operator==(const Drawn &) const = default;
    };
    const auto drawn = [&] {
        AvatarSCNView *view = sceneWrapper()->sceneView();
        // Lights and shadow values start at zero and are filled from the scene.
        Drawn d{view->antialiasingMode(), view->reducedDetail()};
        for (const auto &child : view->scene()->rootNode()->children()) {
            if (const auto &light = child->light()) {
                ++d.lights;
                // Only a shadow-casting light's settings are recorded; if several cast shadows,
                // the last one seen wins.
                if (light->castsShadow) {
                    d.shadowMapSize = light->shadowMapSize;
                    d.shadowRadius = light->shadowRadius;
                    d.shadowSamples = light->shadowSampleCount;
                    d.shadowDarkness = light->shadowColor.a;
                }
            }
        }
        return d;
    };
    addAvatar();
    show();
    ASSERT_TRUE(waitForScene(QStringLiteral("Armature")));
    const Drawn atFirst = drawn();
    library->avatarSettings()->setRenderQuality(RenderQualityMode::economy);
    EXPECT_FALSE(drawn() == atFirst) << "a change applies";
    library->avatarSettings()->setRenderQuality(RenderQualityMode::balanced);
    EXPECT_TRUE(drawn() == atFirst) << "back to what it was";

    // A fresh controller reads the quality back from the settings.
    controller.reset();
    show();
    ASSERT_TRUE(waitForScene(QStringLiteral("Armature")));
    EXPECT_TRUE(drawn() == atFirst) << "read back at the next start";
}

TEST_F(OverlayWindowTest, WithoutAnActiveAvatarTheViewIsEmpty)
{
    AvatarOverlayWindowController &overlay = show();
    // Gives any load 100 ms to start; with no active avatar none does.
    processEventsFor(100ms);
    EXPECT_EQ(sceneWrapper(), nullptr);
    EXPECT_EQ(overlay.coordinator()->sceneView(), nullptr);
    EXPECT_TRUE(faces.isEmpty());
    const QImage image = overlay.window()->grabWindow();
    saveRender(image, QStringLiteral("overlay-empty.png"));
}

TEST_F(OverlayWindowTest, ASwitchOfWorkspaceStartsAFall)
{
    AvatarOverlayWindowController &overlay = show();
    ASSERT_TRUE(waitForLanding());
    AvatarAnchorModel *anchor = overlay.coordinator()->anchorModel();
    bool fell = false;
    QObject watch;
    QObject::connect(anchor, &AvatarAnchorModel::isPhysicsActiveChanged, &watch,
                     [&] { fell = fell || anchor->isPhysicsActive(); });
    // The test speaks to the X server on Qt's own connection.
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    const char *name = "_NET_CURRENT_DESKTOP";
    // The caller owns the reply and frees it with free().
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const uint32_t desktop = 1;
    // Sets the root window's current desktop to 1, as a workspace switch does.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, atom->atom,
                        XCB_ATOM_CARDINAL, 32, 1, &desktop);
    free(atom);
    xcb_flush(c);
    // Cleared so that the landing's save shows up as a new avatarAnchorY.
    QSettings().clear();
    ASSERT_TRUE(waitUntil([&] { return fell; })); // the fall began
    EXPECT_TRUE(waitUntil([&] { return QSettings().contains(QStringLiteral("avatarAnchorY")); })); // landed
    EXPECT_FALSE(anchor->isPhysicsActive());
}

// A session that starts while no screen is there waits for one: a log line,
// no window, and the whole desktop avatar once a screen appears.
TEST_F(OverlayWindowTest, WithoutAScreenTheAvatarWaitsForOne)
{
    addAvatar();
    DesktopGeometry::setScreenlessForTesting(true);
    LogCapture log;
    {
        // Past the face's delay on a clock of our own: nothing was scheduled.
        ManualMediaClock clock;
        // Timers on a manual clock fire only when advanced, so nothing runs unless the test
        // advances it.
        ManualMediaTimers timers(clock);
        controller = std::make_unique<AvatarOverlayWindowController>(library->avatarSource(), &engine);
        EXPECT_TRUE(log.contains(QStringLiteral("⚠️ No screen available: the desktop avatar waits for one")));
        // Without a screen no window is created, and showWindow has nothing to act on.
        EXPECT_EQ(controller->window(), nullptr);
        controller->showWindow(); // nothing to show yet
        // Twice the face delay passes, yet no timer is pending: nothing was scheduled while
        // screenless.
        timers.advance(AvatarOverlayWindowController::facialManagerDelaySeconds * 2);
        EXPECT_EQ(timers.pendingCount(), 0);
        EXPECT_TRUE(faces.isEmpty());
    }

    // The flag is cleared before the signal, so the controller sees a screen when it reacts.
    DesktopGeometry::setScreenlessForTesting(false);
    Q_EMIT qGuiApp->screenAdded(QGuiApplication::primaryScreen());
    ASSERT_TRUE(controller->window());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    EXPECT_TRUE(waitForScene(QStringLiteral("Armature")));
    EXPECT_TRUE(waitForLanding());
}

// From the smallest to the tallest height the settings allow (half the
// screen's height), the window stands within the screen's sides, placed
// there at start and kept there when the avatar grows.
TEST_F(OverlayWindowTest, TheWindowStaysOnScreenAtEveryHeight)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Half the full screen height is the tallest height the settings allow.
    const double tallest = QGuiApplication::primaryScreen()->geometry().height() / 2.0;
    const auto withinSides = [&](const QRect &frame) {
        // Only the sides are checked; the vertical placement is left to the fall.
        return frame.left() >= screen.left() && frame.right() <= screen.right();
    };
    for (const double height : {200.0, 300.0, 400.0, tallest}) {
        SCOPED_TRACE(height);
        // The saved anchor is removed, so each show places the window from scratch.
        QSettings().remove(QStringLiteral("avatarAnchorX"));
        QSettings().remove(QStringLiteral("avatarAnchorY"));
        library->avatarSettings()->setMaxAvatarHeight(height);
        AvatarOverlayWindowController &overlay = show();
        EXPECT_EQ(overlay.coordinator()->anchorModel()->size().height(), height);
        EXPECT_TRUE(withinSides(overlay.window()->geometry())) << overlay.window()->geometry().right();
        controller.reset();
    }

    QSettings().remove(QStringLiteral("avatarAnchorX"));
    QSettings().remove(QStringLiteral("avatarAnchorY"));
    library->avatarSettings()->setMaxAvatarHeight(200);
    AvatarOverlayWindowController &overlay = show();
    ASSERT_TRUE(waitForLanding());
    // Growing after landing must also keep the window within the sides and the avatar inside the
    // visible frame.
    library->avatarSettings()->setMaxAvatarHeight(tallest);
    EXPECT_EQ(overlay.coordinator()->anchorModel()->size().height(), tallest);
    EXPECT_TRUE(withinSides(overlay.window()->geometry())) << overlay.window()->geometry().right();
    const QRectF visible = DesktopGeometry::visibleFrame(*QGuiApplication::primaryScreen());
    EXPECT_TRUE(visible.contains(overlay.coordinator()->anchorModel()->avatarRect()));
}

// Without a compositing manager (the test display has none) the see-through
// window would show black: one warning for the window, however often shown.
TEST_F(OverlayWindowTest, WithoutACompositorTheWindowWarnsOnce)
{
    LogCapture log;
    AvatarOverlayWindowController &overlay = show();
    // The test display has no compositor, so this reports false.
    EXPECT_EQ(X11WindowSupport::hasCompositingManager(*overlay.window()), false);
    // Hidden and shown again, the window still logs the warning only once.
    overlay.window()->hide();
    overlay.showWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(overlay.window()));
    EXPECT_EQ(log.count(QStringLiteral("⚠️ No compositing manager is running")), 1);

    // A compositor owns the screen's _NET_WM_CM_S selection.
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // A 1 x 1 input-only window serves as the selection's owner.
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, root->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // S0 is the selection for screen 0.
    const char *name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
    free(atom);
    xcb_flush(c);
    EXPECT_EQ(X11WindowSupport::hasCompositingManager(*overlay.window()), true);
    // Destroying the owner releases the selection, so later tests see no compositor again.
    xcb_destroy_window(c, owner);
    xcb_flush(c);
}
