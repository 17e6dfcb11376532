#include "../stage/StageFixture.h"
#include "ControlsFakes.h"
#include "TestWindowManager.h"

#include "conversation/controls/AvatarControlsWindowController.h"
#include "conversation/controls/ControlsViewModel.h"
#include "conversation/controls/ControlsWindow.h"
#include "platform/Log.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/FavoriteAnimationsService.h"
#include "support/ViewDriver.h"

#include <QQuickItem>
#include <QTest>
#include <QWindow>

// The panel's message field and the keyboard, on the test display with a
// window manager, as on a desktop: the panel takes the keyboard when
// clicked, and other windows take it back.
namespace {
class ControlsPanelFocusTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        ASSERT_TRUE(windowManager.isManaging()) << windowManager.error().toStdString();
        FavoriteAnimationsService::shared().loadFavorites();
        coordinator = std::make_unique<AvatarOverlayCoordinator>(library->avatarSource());
        coordinator->anchorModel()->setPosition(QPointF(400, 300));
        controller = std::make_unique<AvatarControlsWindowController>(
            coordinator.get(), nullptr, std::function<void()>(), fakeDependencies(recorder));
        controller->setAvatarHovered(true);
        timers.flush();
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        other.setTitle(QStringLiteral("Another window"));
        other.setGeometry(40, 40, 200, 120);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    }
    void TearDown() override
    {
        controller.reset();
        coordinator.reset();
        FavoriteAnimationsService::shared().loadFavorites();
        StageTest::TearDown();
    }

    ControlsViewModel &model() const { return *controller->viewModel(); }
    ControlsWindow &window() const { return *controller->window(); }
    QQuickItem *shownItem(const char *name) const
    {
        return ViewDriver::findItem(window().rootObject(), QString::fromLatin1(name));
    }
    bool isShownItem(const char *name) const { return shownItem(name) != nullptr; }

    // A click on a shown item of the panel, once the panel has its size and
    // is laid out at it.
    bool click(const char *name)
    {
        QQuickItem *target = nullptr;
        const auto inPlace = [&] {
            // Time passes: what changed the panel's content places it.
            timers.advance(AvatarControlsWindowController::debounceSeconds);
            target = shownItem(name);
            if (!target)
                return false;
            const QRectF area = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
            return !area.isEmpty() && window().height() == qRound(controller->panelHeight())
                   && window().rootObject()->size() == QSizeF(window().size())
                   && QRectF(QPointF(), window().size()).contains(area);
        };
        if (!waitUntil(inPlace))
            return false;
        ViewDriver::click(&window(), target);
        timers.flush();
        return true;
    }
    static bool activate(QWindow &window)
    {
        window.requestActivate();
        return QTest::qWaitForWindowActive(&window);
    }

    TestWindowManager windowManager;
    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    StageRecorder recorder;
    std::unique_ptr<AvatarOverlayCoordinator> coordinator;
    std::unique_ptr<AvatarControlsWindowController> controller;
    QWindow other;
};
} // namespace

// After the conversation is closed, the field is no longer focused, and
// nothing but a click or typing in it focuses it again: not the voice mode
// ending, not a banner's "OK", not other windows taking and giving back the
// keyboard.
TEST_F(ControlsPanelFocusTest, OnlyAClickOrTypingFocusesTheField)
{
    LogCapture log;
    ASSERT_TRUE(click("messageField"));
    ASSERT_TRUE(waitUntil([this] { return model().isInputFocused(); }));
    QTest::keyClick(&window(), 'H');
    QTest::keyClick(&window(), Qt::Key_Return); // (nobody is signed in: the message stays, unanswered)
    ASSERT_TRUE(click("closeButton"));
    EXPECT_FALSE(model().isInputFocused());
    EXPECT_TRUE(isShownItem("microphoneButton"));

    struct Ending
    {
        const char *name;
        std::function<bool()> end;
    };
    const QList<Ending> endings = {
        {"voice mode stopped",
         [this] {
             recorder.input->answer(SpeechAuthorizationResult::success());
             timers.flush();
             return model().isRecording() && click("stopRecordingButton");
         }},
        {"banner dismissed",
         [this] {
             recorder.input->answer(SpeechAuthorizationResult::failure(SpeechAuthorizationError::microphoneUnavailable));
             return click("okButton");
         }},
    };
    const DebugLogLines refreshes("Conversation");
    const QString refreshed = QStringLiteral("updateFocusState cals");
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.name);
        log.clear();
        ASSERT_TRUE(click("microphoneButton"));
        ASSERT_TRUE(ending.end());
        ASSERT_TRUE(waitUntil([this] { return isShownItem("inputBar"); }));
        // The field reports its focus after each change of window.
        for (QWindow *active : {static_cast<QWindow *>(&other), static_cast<QWindow *>(&window()), &other}) {
            const int before = log.count(refreshed);
            ASSERT_TRUE(activate(*active));
            ASSERT_TRUE(waitUntil([&] { return log.count(refreshed) > before; }));
        }
        EXPECT_FALSE(model().isInputFocused());
        EXPECT_TRUE(isShownItem("microphoneButton"));
        EXPECT_FALSE(isShownItem("sendButton"));
        EXPECT_FALSE(log.contains(QStringLiteral("isInputFocused change false true")));
    }

    // A click in the field still focuses it.
    ASSERT_TRUE(activate(window()));
    ASSERT_TRUE(click("messageField"));
    EXPECT_TRUE(waitUntil([this] { return model().isInputFocused(); }));
}
