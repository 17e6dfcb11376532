/*
 * Builds the real controls window with faked speech, animation and lip-sync collaborators and
 * drives it on a manual media clock. It then saves PNG images of the panel over a painted gradient
 * while checking heights, transparency and visible items. settled() is the shared gate: it
 * advances the debounce so the panel is placed, waits for the layout's content height to hold
 * steady across frames, and lets pending scrolls run before any grab or geometry check. Each test
 * builds a controller with showPanel() and may reset it to start over.
 */
#include "../stage/StageFixture.h"
#include "../stage/StageFixtures.h"
#include "ControlsFakes.h"
#include "FavoritesTestSupport.h"

#include "conversation/chat/ChatReplyChunk.h"
#include "conversation/controls/AvatarControlsWindowController.h"
#include "conversation/controls/ControlsPanelState.h"
#include "conversation/controls/ControlsPanelVisibility.h"
#include "conversation/controls/ControlsViewModel.h"
#include "conversation/controls/ControlsWindow.h"
#include "conversation/controls/FavoritesGridModel.h"
#include "conversation/controls/MessageListScroller.h"
#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/FavoriteAnimationsService.h"
#include "support/ViewDriver.h"
#include "ui/MessageSnapshot.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

// The controls panel under the test display, over a stand-in desktop, as
// PNG files to look at: a reply streaming in (light and dark), the
// favourites grid, the voice indicators and the error banner; on driven
// time.
namespace {
// Markdown text with a list and a code block, cut into growing prefixes to imitate a streamed
// reply.
const QString reply = QStringLiteral(
    "Here is a plan for a **rainy weekend**:\n\n"
    "1. Bake bread in the morning\n"
    "2. Watch a film series you never finished\n"
    "3. Call someone you miss\n\n"
    "```python\n"
    "films = [\"Paddington\", \"Amelie\"]\n"
    "print(random.choice(films))\n"
    "```\n\n"
    "And keep a *blanket* close.");

// The fixture owns the manual clock and timers that the controller's debounce and the list
// scroller run on, so tests move time only by calling advance or flush.
class ControlsPanelRenderTest : public StageTest
{
protected:
    // The favourites are reloaded before the coordinator exists, so every test starts from the
    // same stored set.
    void SetUp() override
    {
        StageTest::SetUp();
        FavoriteAnimationsService::shared().loadFavorites();
        coordinator = std::make_unique<AvatarOverlayCoordinator>(library->avatarSource());
        coordinator->anchorModel()->setPosition(QPointF(400, 300));
    }
    // The controller goes first because it was built over the coordinator. The favourites are
    // loaded again and the light appearance is restored, so a test's toggles and dark mode do not
    // leak into the next one.
    void TearDown() override
    {
        controller.reset();
        coordinator.reset();
        FavoriteAnimationsService::shared().loadFavorites();
        // The streaming test switches to dark; this puts the light appearance back even if that
        // test fails midway.
        MessageSnapshot::applyAppearance(false);
        StageTest::TearDown();
    }

    // Each call builds a fresh controller over the same coordinator and recorder, and hovering
    // marks the avatar as pointed at so the panel is shown.
    void showPanel()
    {
        controller = std::make_unique<AvatarControlsWindowController>(coordinator.get(), nullptr,
                                                                      std::function<void()>(),
                                                                      fakeDependencies(recorder));
        controller->setAvatarHovered(true);
        ControlsWindow *window = controller->window();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // A reply part way through, then the rest of it, as the stream brings it.
    void streamReply(qsizetype upTo)
    {
        // Adds the user's question first, so the reply lands as the second message.
        ControlsViewModel *model = controller->viewModel();
        model->addUserMessage(QStringLiteral("Any ideas for a rainy weekend at home?"));
        ChatReplyChunk chunk;
        chunk.message.role = ChatMessage::ChatRole::model;
        chunk.message.emotionHint = QStringLiteral("happy");
        // Each chunk carries the whole reply so far, 20 characters longer than the last. For upTo
        // = 90 the contents are 20, 40, 60 and 80 characters, then the final 90 below.
        for (qsizetype end = 20; end < upTo; end += 20) {
            chunk.message.content = reply.left(end);
            model->applyTextChunk(chunk);
        }
        chunk.message.content = reply.left(upTo);
        model->applyTextChunk(chunk);
    }

    // The panel placed under the avatar and laid out at its size, then the
    // conversation scrolled to its end, in a frame drawn since.
    bool settled()
    {
        // Returns false instead of asserting, so callers choose between ASSERT and EXPECT.
        ControlsWindow *window = controller->window();
        timers.advance(AvatarControlsWindowController::debounceSeconds); // placed
        QQuickItem *root = window->rootObject();
        // The root item must match the window's new size before its layout can be measured.
        if (!waitUntil([&] { return root->size() == QSizeF(window->size()); }))
            return false;
        // Laid out: the conversation's height holds from one frame to the next.
        const auto *list = root->findChild<QQuickItem *>(QStringLiteral("messageList"));
        const auto contentHeight = [list] { return list->property("contentHeight").toReal(); };
        qreal before = -1;
        // At most ten frames are drawn, stopping as soon as two readings agree; starting from −1
        // forces at least one frame.
        for (int frame = 0; frame < 10 && contentHeight() != before; ++frame) {
            before = contentHeight();
            if (!ViewDriver::nextFrame(window))
                return false;
        }
        // Ten frames without a steady height count as not settled.
        if (contentHeight() != before)
            return false;
        // Advancing by the scroller's growth delay runs every scroll it has scheduled.
        timers.advance(MessageListScroller::growthDelay); // every scroll is due
        // A hidden list has nothing to scroll, so it counts as being at its end.
        const auto atEnd = [list] { return !list->isVisible() || list->property("atYEnd").toBool(); };
        // The end is checked again after one more frame, so the grab that follows shows the
        // scrolled state and not a frame drawn before it.
        return atEnd() && ViewDriver::nextFrame(window) && atEnd();
    }

    // The panel's window over a wallpaper-like backdrop: what the user sees.
    QImage onDesktop()
    {
        // A panel that does not settle still produces an image, and the failure is reported here.
        EXPECT_TRUE(settled());
        const QImage panel = controller->window()->grabWindow();
        // The backdrop is 40 pixels larger in each direction, leaving a 20-pixel border when the
        // panel is drawn at (20, 20).
        QImage desktop(panel.size() + QSize(40, 40), QImage::Format_ARGB32);
        QPainter painter(&desktop);
        QLinearGradient wallpaper(0, 0, desktop.width(), desktop.height());
        wallpaper.setColorAt(0, QColor(0x3a, 0x6e, 0xa5));
        wallpaper.setColorAt(0.5, QColor(0xc9, 0x8b, 0x5e));
        wallpaper.setColorAt(1, QColor(0xf1, 0xe3, 0xc6));
        painter.fillRect(desktop.rect(), wallpaper);
        painter.drawImage(20, 20, panel);
        return desktop;
    }

    // The output directory comes from a build-time macro; the name gets a .png suffix.
    static QString renderPath(const QString &name)
    {
        return QDir(QStringLiteral(MURROWVANE_RENDER_DIR)).filePath(name + QStringLiteral(".png"));
    }

    ManualMediaClock clock;
    ManualMediaTimers timers{clock};
    StageRecorder recorder;
    std::unique_ptr<AvatarOverlayCoordinator> coordinator;
    std::unique_ptr<AvatarControlsWindowController> controller;
};

TEST_F(ControlsPanelRenderTest, AStreamingReplyInLightAndDark)
{
    // Both appearances run in one test, and each builds its own panel so the theme applies from
    // the start.
    for (const bool dark : {false, true}) {
        MessageSnapshot::applyAppearance(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        showPanel();
        // The start of the reply under the question, then most of it: the
        // list follows the end.
        streamReply(90);
        EXPECT_TRUE(onDesktop().save(renderPath(QStringLiteral("panel-streaming") + suffix)));
        ChatReplyChunk chunk;
        chunk.message.role = ChatMessage::ChatRole::model;
        // A later chunk with all but the last 30 characters, to show the list following the end as
        // the text grows.
        chunk.message.content = reply.left(reply.size() - 30);
        controller->viewModel()->applyTextChunk(chunk);
        EXPECT_TRUE(onDesktop().save(renderPath(QStringLiteral("panel-streaming-later") + suffix)));
        // The window is as high as the conversation asks: 2 messages.
        EXPECT_EQ(controller->window()->height(), 160 + 50 + 60);
        // Between the bubbles and around them the desktop shows through.
        const QImage panel = controller->window()->grabWindow().convertToFormat(QImage::Format_ARGB32);
        // A corner pixel fully transparent means no opaque background was drawn behind the
        // bubbles.
        EXPECT_EQ(qAlpha(panel.pixel(2, 2)), 0);
        // The input bar's frosted field is there at the bottom.
        EXPECT_GT(qAlpha(panel.pixel(60, panel.height() - 28)), 150);
        // Dropping the controller lets the next pass build a new panel in the other appearance.
        controller.reset();
    }
}

TEST_F(ControlsPanelRenderTest, TheFavouritesGrid)
{
    FavoriteAnimationsService &favorites = FavoriteAnimationsService::shared();
    // One favourite per category, so the grid shows each tile kind.
    favorites.toggleFavorite(QStringLiteral("F_Dance_001"), AnimationCategory::dance);
    favorites.toggleFavorite(QStringLiteral("F_Standing_Idle_002"), AnimationCategory::idle);
    favorites.toggleFavorite(QStringLiteral("happy"), AnimationCategory::face);
    favorites.toggleFavorite(QStringLiteral("Other_Bow"), AnimationCategory::other);
    // An avatar is added before the panel is built, so the tiles' pictures follow its build.
    addAvatar(); // female
    showPanel();
    // Hovering the animations button turns the panel to the favourites grid.
    controller->panelState()->setIsAnimationsButtonHovered(true);
    EXPECT_TRUE(onDesktop().save(renderPath(QStringLiteral("panel-favourites"))));
    // The body animations' tiles show the build's pictures; the emotion its symbol.
    EXPECT_EQ(imageFileNames(column(controller->favoritesGrid()->tiles(), "image")),
              (QStringList{"female_F_Dance_001.png", "", "female_F_Standing_Idle_002.png", "universal_Other_Bow.png"}));
    // Favourites grid 250 plus input bar 60, with no close row because there are no messages, as
    // in the geometry table.
    EXPECT_EQ(controller->window()->height(), 250 + 60);
}
// Every banner that voice mode leaves behind shows whole in a panel that
// had no messages (110 points high): the window grows to the banner, within
// its 400-point limit, and "OK" brings the conversation back.
TEST_F(ControlsPanelRenderTest, EachBannerFitsThePanelAndItsOkBringsTheConversationBack)
{
    // Repeated so that the banner's message is taller than the panel's 400-point limit and has to
    // scroll.
    const QString longReason =
        QStringLiteral("The connection to the server was lost while the reply was on its way. ").repeated(12);
    struct BannerCase
    {
        const char *name;
        std::function<void(FakeSpeechInput &)> cause;
        const char *banner;
        bool offersSettings;
    };
    // Each case names its cause, the object name of the banner it leaves and whether that banner
    // offers the settings button.
    const QList<BannerCase> cases{
        {"microphone-denied",
         [](FakeSpeechInput &input) {
             input.answer(SpeechAuthorizationResult::failure(SpeechAuthorizationError::microphoneDenied));
         },
         "voiceErrorBanner", true},
        {"no-microphone",
         [](FakeSpeechInput &input) {
             input.answer(SpeechAuthorizationResult::failure(SpeechAuthorizationError::microphoneUnavailable));
         },
         "voiceErrorBanner", false},
        {"language",
         [](FakeSpeechInput &input) {
             // Set before permission is granted, so the start that follows fails at once with this
             // locale error.
             input.localeErrorOnStart = QStringLiteral("Распознаватель речи недоступен для языка: German (de-DE). "
                                                       "Возможно, язык не установлен в системе.");
             input.answer(SpeechAuthorizationResult::success());
         },
         "localeErrorBanner", false},
        {"voice-mode-lost", // ended by a failure after listening began; a long text scrolls
         [longReason](FakeSpeechInput &input) {
             // The failure is queued by the fake's start, so it arrives after listening has begun.
             input.failureAfterStart = longReason;
             input.answer(SpeechAuthorizationResult::success());
         },
         "voiceErrorBanner", false},
    };
    showPanel();
    ASSERT_TRUE(settled());
    ControlsWindow *window = controller->window();
    ASSERT_EQ(window->height(), 110);
    ControlsViewModel *model = controller->viewModel();
    QQuickItem *root = window->rootObject();
    for (const BannerCase &banner : cases) {
        SCOPED_TRACE(banner.name);
        // The same fake input serves every case, so the previous case's failures are cleared
        // before this start.
        recorder.input->localeErrorOnStart.reset();
        recorder.input->failureAfterStart.reset();
        // The start leaves a permission request open, and each cause answers it.
        model->startRecording();
        banner.cause(*recorder.input);
        timers.flush();
        // Waits until the start has been either refused or ended, so that a banner is in place.
        ASSERT_TRUE(waitUntil([&] { return !model->isPreparingRecording() && !model->isRecording(); }));
        ASSERT_NE(controller->panelState()->section(), ControlsPanelState::ContentSection);
        const auto *loader = root->findChild<QQuickItem *>(QLatin1String(banner.banner));
        ASSERT_TRUE(loader && loader->isVisible());
        // The banner's content is the loader's first child; value(0) gives null if there is none.
        QQuickItem *content = loader->childItems().value(0);
        ASSERT_TRUE(content);
        // Placed at the banner's height, laid out at the window's size.
        ASSERT_TRUE(waitUntil([&] {
            timers.advance(AvatarControlsWindowController::debounceSeconds);
            // The window follows the banner's own height up to the 400-point limit; a tolerance of
            // one point allows for rounding to whole pixels.
            const double wanted = std::min(content->implicitHeight(), 400.0);
            return std::abs(window->height() - wanted) <= 1.0 && root->height() == window->height()
                   && ViewDriver::nextFrame(window);
        })) << "window " << window->height() << ", banner " << content->implicitHeight();
        EXPECT_GT(window->height(), 110);
        EXPECT_TRUE(onDesktop().save(renderPath(QStringLiteral("panel-banner-") + QLatin1String(banner.name))));

        // The title, the message (whole, or scrolling within a full-height
        // panel) and the buttons are inside the window.
        const auto inView = [&](const QQuickItem *item) {
            const QRectF inWindow(QPointF(0, 0), QSizeF(window->size()));
            return item && inWindow.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
        };
        const auto *area = content->findChild<QQuickItem *>(QStringLiteral("bannerMessageArea"));
        ASSERT_TRUE(area);
        EXPECT_TRUE(inView(area));
        // More than half a point of hidden content counts as scrolling, and only the long failure
        // text should scroll.
        const bool scrolls = area->property("contentHeight").toReal() > area->height() + 0.5;
        EXPECT_EQ(scrolls, banner.name == std::string("voice-mode-lost"));
        if (scrolls) {
            // The message scrolls only when the window could not grow any taller.
            EXPECT_EQ(window->height(), 400);
        }
        QQuickItem *settings = ViewDriver::findItem(content, QStringLiteral("openSettingsButton"));
        EXPECT_EQ(settings != nullptr, banner.offersSettings);
        if (settings) {
            EXPECT_TRUE(inView(settings));
        }
        QQuickItem *ok = ViewDriver::findItem(content, QStringLiteral("okButton"));
        ASSERT_TRUE(inView(ok));

        // "OK": the conversation and its input bar are back, at their height.
        QTest::mouseClick(window, Qt::LeftButton, {}, ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
        ASSERT_TRUE(waitUntil([&] { return controller->panelState()->section() == ControlsPanelState::ContentSection; }));
        ASSERT_TRUE(settled());
        // Back to the empty panel's 110 points, with the banner's height cleared to zero.
        EXPECT_EQ(window->height(), 110);
        EXPECT_EQ(controller->panelState()->bannerHeight(), 0.0);
        EXPECT_TRUE(inView(ViewDriver::findItem(root, QStringLiteral("inputBar"))));
    }
}

// Hidden, the panel's window stays mapped but lets every click through to
// what lies below.
TEST_F(ControlsPanelRenderTest, TheHiddenPanelTakesNoClicks)
{
    // A hidden panel keeps its window shown but sets an empty input region, so clicks pass through
    // to whatever lies below.
    showPanel();
    ASSERT_TRUE(settled());
    ControlsWindow *window = controller->window();
    // The input region is given in device pixels, so the whole window scaled by its pixel ratio is
    // one rectangle.
    const QList<QRect> whole{QRect(QPoint(), window->size() * window->devicePixelRatio())};
    EXPECT_EQ(inputShape(*window), whole);

    controller->setAvatarHovered(false);
    // Hiding waits for the debounce and then the hide delay, so both are advanced.
    timers.advance(AvatarControlsWindowController::debounceSeconds + ControlsPanelVisibility::hideDelay);
    ASSERT_FALSE(controller->panelState()->isShown());
    // Fully transparent yet still visible: the window is not unmapped.
    ASSERT_EQ(window->opacity(), 0.0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(inputShape(*window), QList<QRect>{});

    controller->setAvatarHovered(true);
    // Hovering again restores the whole input region straight away, without any time being
    // advanced.
    EXPECT_EQ(inputShape(*window), whole);
}

// The voice pieces the panel shows while voice mode runs, and its error
// banner, by themselves (the view model reaches them through voice mode).
TEST_F(ControlsPanelRenderTest, TheVoiceIndicatorsAndTheErrorBanner)
{
    // The pieces are built from inline QML on their own engine, without a controller, so each
    // state can be set directly.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral(R"qml(
import QtQuick
import Murrowvane.Conversation
Row {
    padding: 40
    spacing: 50
    RecordingStateIndicatorView { anchors.verticalCenter: parent.verticalCenter; audioLevel: 0.3; languageDisplayName: "System Default" }
    RecordingStateIndicatorView { anchors.verticalCenter: parent.verticalCenter; isWaitingForAIResponse: true; languageDisplayName: "Russian" }
    RecordingStateIndicatorView { anchors.verticalCenter: parent.verticalCenter; isSpeaking: true; languageDisplayName: "English (Ireland)" }
    ErrorBannerView {
        width: 300; height: 260
        symbol: "xmark"; symbolColor: "#ff3b30"
        title: "Voice control error"
        message: "Microphone access was denied. Allow it in the system settings and try again."
        offersSettings: true
    }
}
)qml"),
                      QUrl(QStringLiteral("qrc:/test/VoicePieces.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto *pieces = qobject_cast<QQuickItem *>(object.get());
    ASSERT_TRUE(pieces) << component.errorString().toStdString();
    QQuickWindow window;
    window.setColor(QColor(0x4a, 0x6f, 0x9a));
    pieces->setParentItem(window.contentItem());
    // The window takes the row's size, padding included, so every piece appears in the image.
    window.resize(int(pieces->width()), int(pieces->height()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(ViewDriver::nextFrame(&window));
    EXPECT_TRUE(window.grabWindow().save(renderPath(QStringLiteral("panel-voice-pieces"))));

    // Each indicator shows one piece for its state, under its language.
    const QList<QQuickItem *> children = pieces->childItems();
    ASSERT_EQ(children.size(), 4);
    // Indicator i should show only shownPieces[i], in the same order as the three indicators in
    // the QML.
    const QStringList shownPieces{"audioLevel", "thinkingDots", "speechBars"};
    const QStringList languages{"System Default", "Russian", "English (Ireland)"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(languages[i].toStdString());
        for (const QString &name : shownPieces) {
            const auto *piece = children[i]->findChild<QQuickItem *>(name);
            ASSERT_TRUE(piece);
            const bool shown = name == shownPieces[i];
            EXPECT_EQ(piece->isVisible(), shown) << name.toStdString();
            // Hidden pieces must be both invisible and at zero opacity, and the shown piece fully
            // opaque.
            EXPECT_EQ(piece->opacity(), shown ? 1.0 : 0.0) << name.toStdString();
        }
        const auto *language = children[i]->findChild<QQuickItem *>(QStringLiteral("languageButton"));
        ASSERT_TRUE(language);
        EXPECT_EQ(language->property("text").toString(), languages[i]);
    }

    // The banner: its message whole, and both buttons, each answering.
    QQuickItem *banner = children[3];
    const auto *message = banner->findChild<QQuickItem *>(QStringLiteral("bannerMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("text").toString(),
              "Microphone access was denied. Allow it in the system settings and try again.");
    // The message must wrap onto at least two lines and not be cut off.
    EXPECT_GE(message->property("lineCount").toInt(), 2); // wrapped, not cut
    EXPECT_FALSE(message->property("truncated").toBool());
    EXPECT_TRUE(ViewDriver::findItem(banner, [](QQuickItem *item) {
        return item->property("text").toString() == QLatin1String("Voice control error");
    }));
    // Old-style signal strings, because the banner's signals are declared in QML.
    QSignalSpy settings(banner, SIGNAL(settingsRequested()));
    QSignalSpy dismissed(banner, SIGNAL(dismissed()));
    const QList<std::pair<QString, QString>> buttons = {{"openSettingsButton", "Open Settings"}, {"okButton", "OK"}};
    // Each button is checked for its label and then clicked at its centre.
    for (const auto &[name, text] : buttons) {
        QQuickItem *button = ViewDriver::findItem(banner, name);
        ASSERT_TRUE(button) << name.toStdString();
        EXPECT_EQ(button->property("text").toString(), text);
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    }
    // Each click must produce its own signal exactly once.
    EXPECT_TRUE(waitUntil([&] { return settings.count() == 1 && dismissed.count() == 1; }));
}
} // namespace
