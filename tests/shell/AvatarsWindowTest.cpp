/*
 * Checks the avatar creator window of a real AppDelegate over a real WebViewManager: after a
 * scripted export in the creator page, the same window must become the avatars overview that lists
 * the new avatar and asks for its name. The manager, its library wrapper and the delegate are
 * members so that TearDown can destroy them in order, each before what it points at, and all
 * before the base fixture's session. named() looks up items by object name in the delegate's
 * avatars window and gives null while there is no delegate, window or root object.
 */
#include "ShellFixture.h"

#include "library/WebViewManager.h"
#include "shell/AppDelegate.h"
#include "shell/WebViewManagerLibrary.h"

#include <QImage>
#include <QQuickItem>

namespace {
// The "Create Your Avatar" window as the application opens it, with the
// real library and its creator page from the local backend.
class AvatarsWindowTest : public ShellTest
{
protected:
    void TearDown() override
    {
        delegate.reset();
        library.reset();
        manager.reset();
        ShellTest::TearDown();
    }

    QQuickItem *named(const QString &name) const
    {
        HostedWindow *window = delegate ? delegate->avatarSettingsWindow() : nullptr;
        return window && window->rootObject() ? window->rootObject()->findChild<QQuickItem *>(name) : nullptr;
    }

    std::unique_ptr<WebViewManager> manager;
    std::unique_ptr<WebViewManagerLibrary> library;
    std::unique_ptr<AppDelegate> delegate;
};
} // namespace

TEST_F(AvatarsWindowTest, AfterExportTheCreatorGivesWayToTheOverviewWithTheNewAvatar)
{
    storeTokens(backend.signIn());
    startSession();
    manager = std::make_unique<WebViewManager>(ReadyPlayerMeAPI::fromEnvironment(), AvatarService::fromEnvironment());
    library = std::make_unique<WebViewManagerLibrary>(manager.get());
    delegate = std::make_unique<AppDelegate>(StatusItem::Presentation::hidden);
    delegate->authManager = session.get();
    delegate->webViewManager = library.get();
    delegate->applicationDidFinishLaunching();

    delegate->showAvatarCreatorWindow();
    HostedWindow *window = delegate->avatarSettingsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), QStringLiteral("Create Your Avatar"));
    // The creator page comes from the local backend; the 30-second waits cover the web view
    // starting, the creator user being set and the loading label going away.
    ASSERT_TRUE(waitUntil([&] { return manager->webViewController() && manager->rpmUserId(); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !manager->webViewController()->isLoadingLabelVisible(); }, 30s));
    QQuickItem *page = manager->webViewController()->webView();
    ASSERT_TRUE(page);
    // The clicks run inside the page itself, picking a body and then exporting, as a user would.
    ASSERT_TRUE(QMetaObject::invokeMethod(page, "runJavaScript",
                                          Q_ARG(QString, QStringLiteral("document.getElementById('body-masculine').click();"
                                                                        "document.getElementById('export').click();"))));

    // The export adds one avatar that first shows as loading; the wait ends once it has finished
    // loading.
    ASSERT_TRUE(waitUntil([&] { return manager->avatars().size() == 1 && !manager->avatars().first().isLoading; }, 30s));
    EXPECT_FALSE(manager->isWebViewVisible());
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("avatarList")) && named(QStringLiteral("avatarList"))->isVisible(); }));
    EXPECT_EQ(named(QStringLiteral("avatarCount"))->property("text").toString(), QStringLiteral("Avatars: 1"));
    // The window is the avatars window now.
    EXPECT_EQ(window->title(), QStringLiteral("Avatars"));
    // The new avatar has no name yet: the name sheet follows.
    QQuickItem *nameSheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const QList<QQuickItem *> items = window->contentItem()->findChildren<QQuickItem *>(QStringLiteral("avatarNameSheet"));
        nameSheet = items.isEmpty() ? nullptr : items.first();
        return nameSheet && nameSheet->isVisible();
    }, 10s));
    // Half a second lets the name sheet settle before the window is grabbed into an image saved
    // under the render output folder.
    processEventsFor(500ms);
    const QImage picture = window->grabWindow();
    EXPECT_TRUE(picture.save(QStringLiteral(SHELL_RENDER_OUTPUT "/avatars-window-after-export.png")));

    // Brought forward again, it keeps that title.
    delegate->openAvatarSettings();
    EXPECT_EQ(delegate->avatarSettingsWindow(), window);
    EXPECT_EQ(window->title(), QStringLiteral("Avatars"));
}
