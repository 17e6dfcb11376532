#include "../stage/StageFixture.h"
#include "../stage/StageFixtures.h"
#include "ControlsFakes.h"

#include "conversation/animations_window/AnimationsWindowController.h"
#include "conversation/controls/AvatarControlsWindowController.h"
#include "conversation/controls/ControlsPanelState.h"
#include "conversation/controls/ControlsPanelVisibility.h"
#include "conversation/controls/ControlsViewModel.h"
#include "conversation/controls/ControlsWindow.h"
#include "conversation/controls/FavoritesGridModel.h"
#include "conversation/controls/GenderProvider.h"
#include "platform/EventBus.h"
#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/AnimationStateHelper.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/FacialAnimationManager.h"
#include "stage/FavoriteAnimationsService.h"

#include <QQuickItem>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace {
// A recogniser whose language error the test sets.
class LocaleErrorInput : public FakeSpeechInput
{
public:
    using FakeSpeechInput::FakeSpeechInput;
    std::optional<QString> localeError() const override { return m_error; }
    void setError(const std::optional<QString> &error)
    {
        m_error = error;
        Q_EMIT localeErrorChanged();
    }

private:
    std::optional<QString> m_error;
};

// The controls window over a stage with no scene on screen (offscreen), its speech and dialogue animations faked, on driven
// time.
class AvatarControlsWindowTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        FavoriteAnimationsService::shared().loadFavorites();
        coordinator = std::make_unique<AvatarOverlayCoordinator>(library->avatarSource());
        // Desktop coordinates: 200 points up from the bottom of the screen.
        coordinator->anchorModel()->setPosition(QPointF(300, 200));
        EventBus::shared().observe(BusEvents::ResignTextFieldFocus, &observer, [this](const BusEvent &) { ++resigns; });
    }
    void TearDown() override
    {
        controller.reset();
        helper.reset();
        coordinator.reset();
        FavoriteAnimationsService::shared().loadFavorites();
        StageTest::TearDown();
    }

    AvatarControlsWindowController &make()
    {
        ControlsDependencies dependencies = fakeDependencies(recorder);
        dependencies.makeSpeechInput = [this] {
            auto input = std::make_unique<LocaleErrorInput>(recorder);
            speechInput = input.get();
            return input;
        };
        controller = std::make_unique<AvatarControlsWindowController>(coordinator.get(), nullptr,
                                                                      [this] { ++settingsOpened; },
                                                                      std::move(dependencies));
        return *controller;
    }

    void giveHelper()
    {
        helper = std::make_unique<AnimationStateHelper>(coordinator.get());
        coordinator->setAnimationStateHelper(helper.get());
    }

    // A face on a scene of its own, handed to the coordinator and announced.
    FacialAnimationManager *announceFace()
    {
        faceScene = makeAvatarScene();
        auto *face = new FacialAnimationManager(faceScene->rootNode());
        face->setup();
        coordinator->setFacialAnimationManager(std::unique_ptr<FacialAnimationManager>(face));
        EventBus::shared().post(BusEvents::FacialAnimationManagerReady, face);
        return face;
    }

    ControlsViewModel &model() const { return *controller->viewModel(); }
    ControlsWindow &window() const { return *controller->window(); }
    bool shown() const { return controller->panelState()->isShown() && window().opacity() == 1.0; }

    QQuickItem *item(const char *name) const
    {
        return window().rootObject() ? window().rootObject()->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
    }
    bool isShownItem(const char *name) const
    {
        const QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // The panel shown in the active window: its message field, or nothing
    // when the window did not become active.
    QQuickItem *showWithField()
    {
        make();
        controller->setAvatarHovered(true);
        window().show();
        window().requestActivate();
        return QTest::qWaitForWindowActive(&window()) ? item("messageField") : nullptr;
    }

    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    StageRecorder recorder;
    LocaleErrorInput *speechInput = nullptr;
    std::unique_ptr<AvatarOverlayCoordinator> coordinator;
    std::unique_ptr<AnimationStateHelper> helper;
    std::unique_ptr<AvatarControlsWindowController> controller;
    std::shared_ptr<Scene> faceScene;
    QObject observer;
    int resigns = 0;
    int settingsOpened = 0;
};

TEST_F(AvatarControlsWindowTest, ANewPanelIsPlacedUnderTheAvatarAndHidesOnce)
{
    LogCapture log;
    make();
    EXPECT_TRUE(log.contains("!!!----> false false false"));
    EXPECT_TRUE(log.contains("⚠️ WARNING: animationStateHelper is nil, cannot set callback!"));
    EXPECT_EQ(window().status(), QQuickView::Ready);
    EXPECT_FALSE(shown());
    EXPECT_EQ(window().opacity(), 0.0);

    // Within the debounce it takes its frame: 300 wide, centred on the
    // 168.75-point avatar (x 234.375, in whole pixels), its bottom 10 below
    // the feet, 110 high.
    timers.advance(0.03);
    EXPECT_EQ(window().desktopFrame(), QRectF(234, 190, 300, 110));
    EXPECT_EQ(window().desiredY(), 190.0);
    EXPECT_EQ(controller->visibility()->state(), ControlsPanelVisibility::State::hidePending);
    timers.advance(0.1);
    EXPECT_EQ(resigns, 1);
    EXPECT_FALSE(shown());
}

TEST_F(AvatarControlsWindowTest, HoverShowsAtOnceAndLeavingHidesATenthLater)
{
    make();
    timers.advance(0.2);
    resigns = 0;
    QSignalSpy hovered(&model(), &ControlsViewModel::isHoveredChanged);
    controller->setAvatarHovered(true);
    EXPECT_TRUE(shown());
    controller->setAvatarHovered(true); // the same value does nothing
    EXPECT_EQ(hovered.count(), 1);

    // (The hover's change is evaluated again 30 ms later, which starts the
    // 0.1 s over.)
    controller->setAvatarHovered(false);
    timers.advance(0.12);
    EXPECT_TRUE(shown());
    timers.advance(0.02);
    EXPECT_FALSE(shown());
    EXPECT_EQ(resigns, 1);

    // Typed text or a conversation keeps it up without hover.
    model().setInputText(QStringLiteral("half a thought"));
    controller->setAvatarHovered(true);
    controller->setAvatarHovered(false);
    timers.advance(0.5);
    EXPECT_TRUE(shown());
    model().setInputText({});
    model().addUserMessage(QStringLiteral("Hello"));
    controller->setAvatarHovered(true);
    controller->setAvatarHovered(false);
    timers.advance(0.5);
    EXPECT_TRUE(shown());
}

TEST_F(AvatarControlsWindowTest, DraggingHidesAtOnceAndThePanelFollowsTheAvatar)
{
    make();
    controller->setAvatarHovered(true);
    AvatarAnchorModel *anchor = coordinator->anchorModel();
    anchor->setDragging(true);
    EXPECT_FALSE(shown());
    anchor->setPosition(QPointF(400, 300));
    timers.advance(0.03);
    EXPECT_EQ(window().desktopFrame(), QRectF(334, 290, 300, 110)); // followed, still hidden
    EXPECT_FALSE(shown());
    anchor->setDragging(false);
    anchor->setPhysicsActive(true); // the fall keeps it hidden
    timers.advance(0.2);
    EXPECT_FALSE(shown());
    anchor->setPhysicsActive(false);
    timers.advance(0.09);
    EXPECT_FALSE(shown());
    timers.advance(0.02);
    EXPECT_TRUE(shown());
}

TEST_F(AvatarControlsWindowTest, TheHeightFollowsTheConversationFromAFixedBottomEdge)
{
    make();
    controller->setAvatarHovered(true);
    model().addUserMessage(QStringLiteral("Hello"));
    timers.advance(0.03);
    EXPECT_EQ(window().desktopFrame(), QRectF(234, 190, 300, 220)); // 110 + 50 + 60 over the same bottom
    model().addUserMessage(QStringLiteral("Are you there?"));
    model().addUserMessage(QStringLiteral("Hello?"));
    model().addUserMessage(QStringLiteral("..."));
    model().addUserMessage(QStringLiteral("!"));
    timers.advance(0.03);
    EXPECT_EQ(window().desktopFrame(), QRectF(234, 190, 300, 400));

    // A resize from elsewhere keeps the bottom edge where it was placed.
    window().resize(300, 380);
    QCoreApplication::processEvents();
    EXPECT_EQ(window().desktopFrame(), QRectF(234, 190, 300, 380));
}

TEST_F(AvatarControlsWindowTest, TheStagesBodyAndFaceReachTheViewModel)
{
    giveHelper();
    LogCapture log;
    make();
    EXPECT_TRUE(log.contains("✅ Setting up body animation state callback - animationStateHelper exists"));
    helper->reportAnimationState(true);
    EXPECT_FALSE(model().isPlayingManualAnimation()); // one turn of the event loop later
    QCoreApplication::processEvents();
    EXPECT_TRUE(model().isPlayingManualAnimation());
    EXPECT_TRUE(log.contains("🔔 Body animation state changed callback fired: isPlaying = true"));
    EXPECT_TRUE(log.contains("🔔 viewModel.isPlayingManualAnimation set to: true"));

    // Each new face gets the face-state callback and the lip sync.
    EventBus::shared().post(BusEvents::FacialAnimationManagerReady, &observer); // not a face
    EXPECT_TRUE(recorder.lipSyncsMade.isEmpty());
    FacialAnimationManager *face = announceFace();
    EXPECT_TRUE(log.contains("✅ FacialAnimationManager is ready, configuring callbacks and lip sync"));
    ASSERT_EQ(recorder.lipSyncsMade.size(), 1);
    EXPECT_EQ(recorder.lipSyncsMade[0].first, face);
    face->applyEmotion(QStringLiteral("happy"), 1.0f, 0.3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model().isFacialExpressionApplied());
    EXPECT_TRUE(log.contains("🔔 viewModel.isPlayingFacialAnimation set to: true"));
    FacialAnimationManager *next = announceFace();
    EXPECT_EQ(recorder.lipSyncsMade.size(), 2);
    next->resetToNeutral();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().isFacialExpressionApplied());

    // The animations button stops what plays instead of opening the window.
    log.clear();
    controller->panelState()->animationsButtonClicked();
    EXPECT_TRUE(log.contains("🛑 ControlsViewModel.stopCurrentAnimation() called"));
    EXPECT_FALSE(controller->animationsWindowController());

    // The active avatar's gender follows the library.
    EXPECT_EQ(controller->genderProvider()->gender(), AvatarGender::universal);
    addAvatar(QStringLiteral("masculine"), AvatarGender::male);
    EXPECT_EQ(controller->genderProvider()->gender(), AvatarGender::male);
}

TEST_F(AvatarControlsWindowTest, OneAnimationsWindowOpensFromTheButton)
{
    make();
    controller->panelState()->animationsButtonClicked();
    AnimationsWindowController *first = controller->animationsWindowController();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->window()->isVisible());
    first->window()->close();
    EventBus::shared().post(BusEvents::OpenAnimationsWindow);
    EXPECT_EQ(controller->animationsWindowController(), first);
    EXPECT_TRUE(first->window()->isVisible());

    // The initial load asks for older messages only with an empty list.
    LogCapture log;
    EventBus::shared().post(BusEvents::LoadInitialMessagesIfNeeded);
    EXPECT_TRUE(waitUntil([&] { return log.contains("❌ Cannot load messages: not authenticated"); }));
    controller->panelState()->openSettings();
    EXPECT_EQ(settingsOpened, 0); // after this event
    EXPECT_TRUE(waitUntil([&] { return settingsOpened == 1; }));
}

TEST_F(AvatarControlsWindowTest, ThePanelShowsOneSectionAtATime)
{
    make();
    controller->setAvatarHovered(true);
    ControlsPanelState *state = controller->panelState();
    EXPECT_EQ(state->section(), ControlsPanelState::ContentSection);
    EXPECT_TRUE(isShownItem("inputBar"));
    EXPECT_TRUE(isShownItem("messageList"));
    EXPECT_FALSE(isShownItem("closeButton"));
    EXPECT_TRUE(isShownItem("microphoneButton"));
    EXPECT_FALSE(isShownItem("sendButton"));

    model().addUserMessage(QStringLiteral("Hello"));
    EXPECT_TRUE(isShownItem("closeButton"));

    // A language error takes the place of the conversation until "OK".
    speechInput->setError(QStringLiteral("Russian is not supported"));
    EXPECT_EQ(state->section(), ControlsPanelState::LocaleErrorSection);
    EXPECT_FALSE(isShownItem("inputBar"));
    ASSERT_TRUE(isShownItem("localeErrorBanner"));
    const QQuickItem *message = item("bannerMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("text").toString(), "Russian is not supported");
    model().dismissLocaleError();
    EXPECT_EQ(state->section(), ControlsPanelState::ContentSection);
    EXPECT_TRUE(isShownItem("inputBar"));

    // Hovering the animations button brings the favourites only when there are any.
    state->setIsAnimationsButtonHovered(true);
    EXPECT_FALSE(state->showsFavorites());
    EXPECT_FALSE(model().isFavoritesListVisible());
    FavoriteAnimationsService::shared().toggleFavorite(QStringLiteral("F_Dance_001"), AnimationCategory::dance);
    EXPECT_TRUE(state->showsFavorites());
    EXPECT_TRUE(model().isFavoritesListVisible());
    EXPECT_TRUE(isShownItem("favoritesSection"));
    EXPECT_FALSE(isShownItem("messageList"));
    EXPECT_FALSE(isShownItem("closeButton"));
    timers.advance(0.03);
    EXPECT_EQ(window().height(), 250 + 50 + 60);
    // From the button onto the grid in one move: the grid stays.
    state->setIsAnimationsButtonHovered(false);
    state->setIsFavoritesListHovered(true);
    timers.flush();
    EXPECT_TRUE(isShownItem("favoritesSection"));
    // Off the grid: the messages return once the move is handled.
    state->setIsFavoritesListHovered(false);
    EXPECT_TRUE(model().isFavoritesListVisible());
    timers.flush();
    EXPECT_FALSE(model().isFavoritesListVisible());
    EXPECT_TRUE(isShownItem("messageList"));
}

TEST_F(AvatarControlsWindowTest, TypingEnterSendsAndShiftEnterBreaksTheLine)
{
    QQuickItem *field = showWithField();
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    EXPECT_TRUE(model().isInputFocused());
    EXPECT_TRUE(isShownItem("sendButton"));
    EXPECT_FALSE(isShownItem("microphoneButton"));

    const auto typeText = [this](const char *text) {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(&window(), *c);
    };
    typeText("Hi");
    QTest::keyClick(&window(), Qt::Key_Return, Qt::ShiftModifier);
    typeText("there");
    EXPECT_EQ(model().inputText(), "Hi\nthere");
    EXPECT_EQ(controller->panelState()->inputFrameHeight(), 54.0);

    // (Nobody is signed in: the reply fails, the user's message stays.)
    const auto sent = [this] {
        QStringList texts;
        for (const ChatMessage &message : model().messages()) {
            if (message.role == ChatMessage::ChatRole::user)
                texts.append(message.content);
        }
        return texts;
    };
    QTest::keyClick(&window(), Qt::Key_Return);
    EXPECT_EQ(sent(), QStringList{"Hi\nthere"});
    EXPECT_EQ(model().inputText(), "");
    EXPECT_EQ(field->property("text").toString(), "");
    EXPECT_EQ(controller->panelState()->inputFrameHeight(), 40.0);

    // Enter in an empty field sends nothing.
    QTest::keyClick(&window(), Qt::Key_Return);
    EXPECT_EQ(sent().size(), 1);

    // Another window taking the keyboard leaves the field the panel's focus.
    QWindow other;
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(model().isInputFocused());
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    EXPECT_TRUE(model().isInputFocused());
    // Something else of the panel taking it (a bubble's text) ends it, also
    // once the panel is no longer the active window.
    item("messageList")->forceActiveFocus();
    EXPECT_FALSE(model().isInputFocused());
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(model().isInputFocused());
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    field->forceActiveFocus();
    EXPECT_TRUE(model().isInputFocused());

    // Closing the conversation takes the keyboard from the field with the
    // flag: a change of window cannot bring the flag back, a click can.
    model().closeTextDialog();
    EXPECT_FALSE(model().isInputFocused());
    EXPECT_FALSE(field->hasActiveFocus());
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    EXPECT_FALSE(model().isInputFocused());
    field->forceActiveFocus();
    EXPECT_TRUE(model().isInputFocused());

    // Hiding the panel takes the keyboard from the field.
    EventBus::shared().post(BusEvents::ResignTextFieldFocus);
    EXPECT_FALSE(model().isInputFocused());
}

TEST_F(AvatarControlsWindowTest, EachFocusRefreshIsLoggedAtDebugLevel)
{
    QQuickItem *field = showWithField();
    ASSERT_TRUE(field);
    LogCapture log;
    const QString line = QStringLiteral("updateFocusState cals");

    // Quiet by default, while the focus still reaches the view model.
    field->forceActiveFocus();
    ASSERT_TRUE(model().isInputFocused());
    EXPECT_EQ(log.count(line), 0);

    const DebugLogLines debug("Conversation");
    QTest::keyClick(&window(), 'a'); // the caret moves
    const int afterKey = log.count(line);
    EXPECT_GE(afterKey, 1);
    item("messageList")->forceActiveFocus();
    EXPECT_FALSE(model().isInputFocused());
    const int afterMove = log.count(line);
    EXPECT_GT(afterMove, afterKey);

    // Every "ResignTextFieldFocus", even with the field already unfocused.
    EventBus::shared().post(BusEvents::ResignTextFieldFocus);
    EXPECT_TRUE(waitUntil([&] { return log.count(line) == afterMove + 1; }));
    EXPECT_FALSE(model().isInputFocused());

    // A window of the application stops being the active one: the panel's
    // (another one takes over), then that one (the panel's is back).
    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(waitUntil([&] { return log.count(line) == afterMove + 2; }));
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    EXPECT_TRUE(waitUntil([&] { return log.count(line) == afterMove + 3; }));
    for (const QString &written : log.lines()) {
        if (written.contains(line)) {
            EXPECT_EQ(written, line);
        }
    }
}
} // namespace
