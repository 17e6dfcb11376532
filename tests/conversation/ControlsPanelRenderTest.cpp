#include "../stage/StageFixture.h"
#include "ControlsFakes.h"
#include "FavoritesTestSupport.h"

#include "conversation/chat/ChatReplyChunk.h"
#include "conversation/controls/AvatarControlsWindowController.h"
#include "conversation/controls/ControlsPanelState.h"
#include "conversation/controls/ControlsViewModel.h"
#include "conversation/controls/ControlsWindow.h"
#include "conversation/controls/FavoritesGridModel.h"
#include "stage/AvatarOverlayCoordinator.h"
#include "stage/FavoriteAnimationsService.h"
#include "ui/MessageSnapshot.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

// The controls panel under the test display, over a stand-in desktop, as
// PNG files to look at: a reply streaming in (light and dark), and the
// favourites grid.
namespace {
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

class ControlsPanelRenderTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        FavoriteAnimationsService::shared().loadFavorites();
        coordinator = std::make_unique<AvatarOverlayCoordinator>(library->avatarSource());
        coordinator->anchorModel()->setPosition(QPointF(400, 300));
    }
    void TearDown() override
    {
        controller.reset();
        coordinator.reset();
        FavoriteAnimationsService::shared().loadFavorites();
        MessageSnapshot::applyAppearance(false);
        StageTest::TearDown();
    }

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
        ControlsViewModel *model = controller->viewModel();
        model->addUserMessage(QStringLiteral("Any ideas for a rainy weekend at home?"));
        ChatReplyChunk chunk;
        chunk.message.role = ChatMessage::ChatRole::model;
        chunk.message.emotionHint = QStringLiteral("happy");
        for (qsizetype end = 20; end < upTo; end += 20) {
            chunk.message.content = reply.left(end);
            model->applyTextChunk(chunk);
        }
        chunk.message.content = reply.left(upTo);
        model->applyTextChunk(chunk);
    }

    // The panel's window over a wallpaper-like backdrop: what the user sees.
    QImage onDesktop()
    {
        processEventsFor(700ms); // the placement, the layout and the scroll to the end
        const QImage panel = controller->window()->grabWindow();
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

    static QString renderPath(const QString &name)
    {
        return QDir(QStringLiteral(MURROWVANE_RENDER_DIR)).filePath(name + QStringLiteral(".png"));
    }

    StageRecorder recorder;
    std::unique_ptr<AvatarOverlayCoordinator> coordinator;
    std::unique_ptr<AvatarControlsWindowController> controller;
};

TEST_F(ControlsPanelRenderTest, AStreamingReplyInLightAndDark)
{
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
        chunk.message.content = reply.left(reply.size() - 30);
        controller->viewModel()->applyTextChunk(chunk);
        EXPECT_TRUE(onDesktop().save(renderPath(QStringLiteral("panel-streaming-later") + suffix)));
        // The window is as high as the conversation asks: 2 messages.
        EXPECT_EQ(controller->window()->height(), 160 + 50 + 60);
        // Between the bubbles and around them the desktop shows through.
        const QImage panel = controller->window()->grabWindow().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(panel.pixel(2, 2)), 0);
        // The input bar's frosted field is there at the bottom.
        EXPECT_GT(qAlpha(panel.pixel(60, panel.height() - 28)), 150);
        controller.reset();
    }
}

TEST_F(ControlsPanelRenderTest, TheFavouritesGrid)
{
    FavoriteAnimationsService &favorites = FavoriteAnimationsService::shared();
    favorites.toggleFavorite(QStringLiteral("F_Dance_001"), AnimationCategory::dance);
    favorites.toggleFavorite(QStringLiteral("F_Standing_Idle_002"), AnimationCategory::idle);
    favorites.toggleFavorite(QStringLiteral("happy"), AnimationCategory::face);
    favorites.toggleFavorite(QStringLiteral("Other_Bow"), AnimationCategory::other);
    addAvatar(); // female
    showPanel();
    controller->panelState()->setIsAnimationsButtonHovered(true);
    EXPECT_TRUE(onDesktop().save(renderPath(QStringLiteral("panel-favourites"))));
    // The body animations' tiles show the build's pictures; the emotion its symbol.
    EXPECT_EQ(imageFileNames(column(controller->favoritesGrid()->tiles(), "image")),
              (QStringList{"female_F_Dance_001.png", "", "female_F_Standing_Idle_002.png", "universal_Other_Bow.png"}));
    EXPECT_EQ(controller->window()->height(), 250 + 60);
}
// The voice pieces the panel shows while voice mode runs, and its error
// banner, by themselves (the view model reaches them through voice mode).
TEST_F(ControlsPanelRenderTest, TheVoiceIndicatorsAndTheErrorBanner)
{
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
    window.resize(int(pieces->width()), int(pieces->height()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    processEventsFor(400ms);
    EXPECT_TRUE(window.grabWindow().save(renderPath(QStringLiteral("panel-voice-pieces"))));
}
} // namespace
