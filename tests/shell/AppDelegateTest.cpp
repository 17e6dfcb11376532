/*
 * Drives the application delegate against the local test backend: each test builds an AppDelegate
 * over the fixture's session, usually with a FakeAvatarLibrary, then checks the status menu,
 * window reuse, routing of sign-in callbacks, update checks and second starts. The fixture
 * replaces the browser opener so that every page handed to a browser is recorded in openedPages
 * instead of being shown, and browserWorks decides whether the opener reports failure at once.
 * consent() plays the user's part in the browser by posting the backend's consent form, so a
 * sign-in begun with startSignIn() can be finished with a real callback URL. TearDown destroys the
 * delegate before it restores an opener that fails every page.
 */
#include "FakeAvatarLibrary.h"
#include "ShellFixture.h"

#include "backend/BrowserOpener.h"
#include "backend/LoginViewModel.h"
#include "backend/OAuthCallbackRouter.h"
#include "platform/HttpSession.h"
#include "platform/Log.h"
#include "shell/AppDelegate.h"
#include "shell/InstanceChannel.h"
#include "shell/StatusMenuModel.h"
#include "shell/UpdateManager.h"
#include "shell/WebViewManagerLibrary.h"
#include "support/ViewDriver.h"

#include "library/WebViewManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QUrlQuery>

namespace {
// Flattens menu items into strings so a whole menu compares in one assertion: a separator becomes
// "---", a user row becomes "[name|Logout]" and any other item keeps its title. A signed-in menu
// for a user named Ann reads ["[Ann|Logout]", "---", "Avatars", ...].
QStringList titles(const QList<StatusMenuItem> &items)
{
    QStringList list;
    for (const StatusMenuItem &item : items)
        list << (item.kind == StatusMenuItem::separator ? QStringLiteral("---")
                 : item.kind == StatusMenuItem::userRow ? QStringLiteral("[%1|Logout]").arg(item.title)
                                                        : item.title);
    return list;
}

// The user's side of the browser: submits the local backend's sign-in page
// for an account and returns where it sends the browser back to.
QUrl consent(const QUrl &page, const QString &account)
{
    // The state is taken fully decoded because the form body below encodes it again; taking it
    // encoded would encode it twice.
    const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    HttpRequest request;
    request.method = "POST";
    // The consent endpoint sits beside the sign-in page: only "/signin" in the path is swapped, so
    // a path /a/signin becomes /a/consent. Resolving against the page keeps its scheme, host and
    // port.
    request.url = page.resolved(QUrl(page.path().replace(QStringLiteral("/signin"), QStringLiteral("/consent"))));
    // With manual redirects the send returns the redirect response itself, whose Location header
    // carries the callback URL the browser would be sent to.
    request.redirectPolicy = QNetworkRequest::ManualRedirectPolicy;
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = QUrlQuery{{QStringLiteral("state"), state}, {QStringLiteral("account"), account}}
                       .toString(QUrl::FullyEncoded)
                       .toUtf8();
    // Waits for the request to finish, so the caller gets the callback URL directly and can
    // deliver it at once.
    const HttpResponse response = awaitTask(HttpSession::shared().send(request));
    return QUrl(QString::fromUtf8(response.header("Location")));
}

// Owns the delegate and the fake library, and records each page the application tries to open in a
// browser.
class AppDelegateTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The failure callback is kept so a test can later report the page as unshown. When
        // browserWorks is false it is called at once, as when no browser could start.
        BrowserOpener::setOpenerForTesting([this](const QUrl &url, std::function<void()> failed) {
            openedPages << url;
            failOpenedPage = failed;
            if (!browserWorks)
                failed();
        });
    }
    void TearDown() override
    {
        // The delegate holds the session's pointer, so it is destroyed before the base fixture
        // tears the session down.
        delegate.reset();
        // The replacement captures nothing from this fixture, so an open that happens after the
        // fixture is gone cannot touch its members.
        BrowserOpener::setOpenerForTesting([](const QUrl &, std::function<void()> failed) { failed(); });
        ShellTest::TearDown();
    }

    // authManager and webViewManager are set before applicationDidFinishLaunching runs. The 20 ms
    // of event processing lets launch work queued as events finish before the test looks.
    AppDelegate &makeDelegate()
    {
        delegate = std::make_unique<AppDelegate>(StatusItem::Presentation::hidden);
        delegate->authManager = session.get();
        delegate->webViewManager = &library;
        delegate->applicationDidFinishLaunching();
        processEventsFor(20ms);
        return *delegate;
    }

    // Runs the sign-in of the login view up to the open browser page.
    QUrl startSignIn(LoginViewModel &view, const QString &provider)
    {
        // Counting first lets the wait notice a new page even when earlier sign-ins in the same
        // test already recorded some.
        const qsizetype opened = openedPages.size();
        view.signIn(provider);
        EXPECT_TRUE(waitUntil([&] { return openedPages.size() > opened; }));
        // If no page was ever recorded an empty URL is returned instead of reading from an empty
        // list.
        return openedPages.isEmpty() ? QUrl() : openedPages.last();
    }

    FakeAvatarLibrary library;
    std::unique_ptr<AppDelegate> delegate;
    QList<QUrl> openedPages;
    // Reports the last opened page as not shown, as a browser that gave up
    // on it would.
    std::function<void()> failOpenedPage;
    // The opener reads this at each call, so a test can switch it between two sign-ins.
    bool browserWorks = true;
};
} // namespace

// Builds the menu for each state: no session manager, signed out, signed in, syncing and busy.
TEST_F(AppDelegateTest, MenuPerState)
{
    // Without a session manager only Login and Quit are offered, and Quit has no symbol; with a
    // manager, Quit gets the "power" symbol and the "q" key.
    EXPECT_EQ(titles(StatusMenuModel::items(nullptr, false)), (QStringList{"Login", "---", "Quit"}));
    EXPECT_TRUE(StatusMenuModel::items(nullptr, false).last().symbol.isEmpty());

    AuthManager &auth = startSession();
    const QList<StatusMenuItem> signedOut = StatusMenuModel::items(&auth, true);
    EXPECT_EQ(titles(signedOut), (QStringList{"Login", "---", "Quit"}));
    EXPECT_EQ(signedOut.last().symbol, QStringLiteral("power"));
    EXPECT_EQ(signedOut.last().keyEquivalent, QStringLiteral("q"));

    // checkAuthStatus picks up the stored tokens, so the user row and the signed-in items replace
    // Login.
    storeTokens(backend.signIn(QStringLiteral("grace@example.org")));
    awaitTask(auth.checkAuthStatus());
    const QString name = auth.currentUser()->name;
    EXPECT_EQ(titles(StatusMenuModel::items(&auth, false)),
              (QStringList{QStringLiteral("[%1|Logout]").arg(name), "---", "Avatars", "Chat History", "Settings",
                           "Check for Updates...", "---", "Quit"}));
    // The synchronisation item shows only while it runs without its window.
    auth.setIsSyncing(true);
    EXPECT_FALSE(titles(StatusMenuModel::items(&auth, false)).contains(QStringLiteral("Synchronizing...")));
    const QList<StatusMenuItem> syncing = StatusMenuModel::items(&auth, true);
    // With the second argument true, the item sits right after the user row between two
    // separators, at index 2, and triggers showSyncWindow.
    EXPECT_EQ(titles(syncing).mid(1, 3), (QStringList{"---", "Synchronizing...", "---"}));
    EXPECT_EQ(syncing[2].action, QStringLiteral("showSyncWindow"));
    // Logout waits while the session is busy.
    auth.setIsLoading(true);
    // The user row comes first, so it is the entry disabled while the session is loading.
    EXPECT_FALSE(StatusMenuModel::items(&auth, false).first().enabled);
    auth.setIsLoading(false);
    EXPECT_TRUE(StatusMenuModel::items(&auth, false).first().enabled);
}

TEST_F(AppDelegateTest, SyncIndicatorFollowsTheSyncWindow)
{
    LogCapture log;
    storeTokens(backend.signIn());
    AuthManager &auth = startSession();
    AppDelegate &app = makeDelegate();
    StatusItem &status = *app.statusItem();
    EXPECT_EQ(status.iconName(), QStringLiteral("MenuIcon"));

    auth.setIsSyncing(true);
    auth.setSyncProgress(QStringLiteral("Loading avatar list..."));
    // The sync window is presented only after syncing and a progress text are set, and is told
    // apart from other windows by its identifier.
    app.presentSyncWindow();
    ASSERT_NE(app.syncWindow(), nullptr);
    EXPECT_EQ(app.syncWindow()->identifier(), QStringLiteral("sync-window"));
    // The pointer is kept to show that closing and showing again reuse this same window.
    HostedWindow *window = app.syncWindow();

    // Closing it during the synchronisation turns the icon into the indicator.
    window->close();
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ Sync window closed by user, showing status bar indicator")));
    // A user close hides the window but keeps it, so syncWindow() still returns the same pointer.
    EXPECT_EQ(app.syncWindow(), window);
    EXPECT_EQ(status.iconName(), QStringLiteral("arrow.clockwise.circle.fill"));
    EXPECT_EQ(status.toolTip(), QStringLiteral("Loading avatar list..."));
    EXPECT_TRUE(titles(status.items()).contains(QStringLiteral("Synchronizing...")));
    // While the indicator shows, the tooltip follows every progress update.
    auth.setSyncProgress(QStringLiteral("Downloading avatar 1 of 2..."));
    EXPECT_EQ(status.toolTip(), QStringLiteral("Downloading avatar 1 of 2..."));

    // The menu item brings the same window back and the normal icon.
    status.trigger(QStringLiteral("showSyncWindow"));
    EXPECT_EQ(app.syncWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(status.iconName(), QStringLiteral("MenuIcon"));
    EXPECT_EQ(status.toolTip(), QStringLiteral("Murrowvane"));
    EXPECT_FALSE(titles(status.items()).contains(QStringLiteral("Synchronizing...")));
    // Progress reaches the tooltip only while the window is dismissed.
    auth.setSyncProgress(QStringLiteral("Sync completed"));
    EXPECT_EQ(status.toolTip(), QStringLiteral("Murrowvane"));

    // The end of the synchronisation restores everything.
    app.showSyncIndicator();
    EXPECT_EQ(status.iconName(), QStringLiteral("arrow.clockwise.circle.fill"));
    auth.setIsSyncing(false);
    EXPECT_EQ(status.iconName(), QStringLiteral("MenuIcon"));
    EXPECT_FALSE(app.isSyncWindowClosedByUser());
    // Only closeSyncWindow drops the pointer; a user close did not.
    app.closeSyncWindow();
    EXPECT_EQ(app.syncWindow(), nullptr);
}

TEST_F(AppDelegateTest, WindowsAreReusedAndSignedOutRequestsShowLogin)
{
    AuthManager &auth = startSession();
    AppDelegate &app = makeDelegate();
    // While signed out, asking for settings puts the login window, 600 by 500, in the settings
    // slot; it appears later, hence the wait.
    app.openSettings();
    ASSERT_TRUE(waitUntil([&] { return app.settingsWindow() != nullptr; }));
    HostedWindow *login = app.settingsWindow();
    EXPECT_EQ(login->identifier(), QStringLiteral("login-window"));
    EXPECT_EQ(login->title(), QStringLiteral("Login"));
    EXPECT_EQ(login->size(), QSize(600, 500));
    // A second login request reuses that window instead of opening another.
    app.openLogin();
    processEventsFor(20ms);
    EXPECT_EQ(app.settingsWindow(), login);

    storeTokens(backend.signIn());
    awaitTask(auth.checkAuthStatus());
    // After sign-in the login window is closed by hand, which empties the slot, so the next
    // openSettings creates the real settings window.
    app.closeLoginWindow();
    EXPECT_EQ(app.settingsWindow(), nullptr);
    app.openSettings();
    ASSERT_NE(app.settingsWindow(), nullptr);
    EXPECT_EQ(app.settingsWindow()->identifier(), QStringLiteral("settings-window"));
    EXPECT_GE(app.settingsWindow()->width(), 800);
    EXPECT_GE(app.settingsWindow()->height(), 600);
    app.openChatHistory();
    ASSERT_NE(app.chatHistoryWindow(), nullptr);
    EXPECT_EQ(app.chatHistoryWindow()->title(), QStringLiteral("Chat History"));
    EXPECT_NE(app.chatHistoryWindow()->rootObject(), nullptr); // the history's view, not an empty window
    // Closed and opened again: the same window and view model.
    ChatHistoryWindow *history = app.chatHistoryWindow();
    ChatHistoryViewModel *historyModel = app.chatHistoryController()->viewModel();
    history->close();
    app.openChatHistory();
    EXPECT_EQ(app.chatHistoryWindow(), history);
    EXPECT_EQ(app.chatHistoryController()->viewModel(), historyModel);
    EXPECT_TRUE(history->isVisible());
    app.showAvatarCreatorWindow();
    ASSERT_NE(app.avatarSettingsWindow(), nullptr);
    EXPECT_EQ(app.avatarSettingsWindow()->title(), QStringLiteral("Create Your Avatar"));
    // The creator window asks the library to show its web view with history cleared, which the
    // fake records as the call string "showWebView(true)".
    ASSERT_TRUE(waitUntil([&] { return library.calls.contains(QStringLiteral("showWebView(true)")); }));

    // closeAllWindows empties every window slot and hides the library's web view.
    app.closeAllWindows();
    EXPECT_EQ(app.settingsWindow(), nullptr);
    EXPECT_EQ(app.avatarSettingsWindow(), nullptr);
    EXPECT_EQ(app.chatHistoryWindow(), nullptr);
    EXPECT_TRUE(library.calls.contains(QStringLiteral("hideWebView")));
}

TEST_F(AppDelegateTest, BrowserSignInTakesItsOwnCallbackOnce)
{
    LogCapture log;
    AuthManager &auth = startSession();
    AppDelegate &app = makeDelegate();
    LoginViewModel view;
    view.setAuthManager(&auth);

    // Nothing pending: ignored.
    app.handleIncomingURLs({QUrl(QStringLiteral("murrowvane://oauth/callback?code=x&state=y"))});
    // The log names the callback only up to its path, so the code in its query never reaches the
    // log.
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ OAuthCallbackRouter: No sign-in is waiting, ignoring callback: murrowvane://oauth/callback")));
    EXPECT_FALSE(log.contains(QStringLiteral("code=x")));

    // Starting the sign-in records the page and leaves the view and the session waiting for a
    // callback.
    const QUrl page = startSignIn(view, QStringLiteral("apple"));
    EXPECT_TRUE(view.isAuthenticating());
    EXPECT_TRUE(view.isSessionRunning());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Apple WebAuthenticationSession started successfully")));
    // Submitting the consent form yields the callback URL the browser would be sent to; its scheme
    // is checked before use.
    const QUrl callback = consent(page, QStringLiteral("new.person@example.org"));
    ASSERT_EQ(callback.scheme(), QStringLiteral("murrowvane"));

    // Another state, another host or scheme: ignored, the sign-in still waits.
    QUrl forged = callback;
    // The forged copy differs only in state; together with a wrong host and a wrong scheme, none
    // of the three may end the pending sign-in.
    QUrlQuery query(forged);
    query.removeQueryItem(QStringLiteral("state"));
    query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
    forged.setQuery(query);
    app.handleIncomingURLs({forged, QUrl(QStringLiteral("murrowvane://elsewhere/callback")),
                            QUrl(QStringLiteral("other://oauth/callback"))});
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ OAuthCallbackRouter: State does not match the pending sign-in, ignoring callback: ")));
    EXPECT_TRUE(view.isSessionRunning());

    // Only the untouched callback is accepted, and the view stops authenticating once its code has
    // been exchanged.
    app.handleIncomingURLs({callback});
    EXPECT_TRUE(log.contains(QStringLiteral("🔗 Received OAuth callback via URL scheme: murrowvane://oauth/callback")));
    ASSERT_TRUE(waitUntil([&] { return !view.isAuthenticating(); }));
    // The Apple sign-in's code went to the Apple exchange.
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Received Apple OAuth callback: murrowvane://oauth/callback")));
    // The new account ends in profile completion rather than in an error.
    EXPECT_TRUE(auth.needsProfileCompletion());
    EXPECT_TRUE(auth.errorMessage().isEmpty());

    // The same callback again finds nobody waiting.
    log.clear();
    // The router forgets the pending state after one delivery, so a replay is ignored and starts
    // no loading.
    app.handleIncomingURLs({callback});
    EXPECT_TRUE(log.contains(QStringLiteral("No sign-in is waiting")));
    EXPECT_FALSE(auth.isLoading());
}

TEST_F(AppDelegateTest, SignInCancelAndBrowserFailure)
{
    LogCapture log;
    AuthManager &auth = startSession();
    LoginViewModel view;
    view.setAuthManager(&auth);
    startSignIn(view, QStringLiteral("google"));
    ASSERT_TRUE(view.isSessionRunning());
    // Cancelling ends the sign-in without an error message and leaves the router with nothing
    // pending.
    view.cancel();
    ASSERT_TRUE(waitUntil([&] { return !view.isAuthenticating(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ User cancelled OAuth flow")));
    EXPECT_TRUE(auth.errorMessage().isEmpty());
    EXPECT_FALSE(auth.isLoading());
    EXPECT_FALSE(OAuthCallbackRouter::shared().isPending());

    // No browser takes the page: the view says so and offers the page's
    // address, and the sign-in waits for the browser the user opens it in.
    browserWorks = false;
    log.clear();
    // The opener now reports failure at once, yet the sign-in keeps waiting and the view offers
    // the page's full encoded address.
    const QUrl page = startSignIn(view, QStringLiteral("google"));
    const QString state = QUrlQuery(page).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    ASSERT_FALSE(state.isEmpty());
    EXPECT_TRUE(view.isSessionRunning());
    EXPECT_TRUE(view.isAuthenticating());
    EXPECT_EQ(view.unshownPageAddress(), page.toString(QUrl::FullyEncoded));
    EXPECT_TRUE(log.contains(QStringLiteral("❌ No browser could show the sign-in page: ")));
    // The state token must appear in no line of the log, though the failure itself is logged.
    EXPECT_FALSE(log.lines().join(u'\n').contains(state));
    EXPECT_TRUE(auth.errorMessage().isEmpty());
    view.copyUnshownPageAddress();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page.toString(QUrl::FullyEncoded));

    // Delivering straight to the shared router takes the place of the user opening the page in
    // another browser; it completes the same pending sign-in and clears the offered address.
    OAuthCallbackRouter::shared().deliver(consent(page, QStringLiteral("by.hand@example.org")));
    ASSERT_TRUE(waitUntil([&] { return !view.isAuthenticating(); }));
    EXPECT_TRUE(view.unshownPageAddress().isEmpty());
    // Either outcome is accepted because the account may or may not need a profile.
    EXPECT_TRUE(auth.isAuthenticated() || auth.needsProfileCompletion());
    EXPECT_TRUE(auth.errorMessage().isEmpty());
    // Logging out leaves the session signed out again before the next sign-in.
    awaitTask(auth.logout());

    // A browser that gives up later is reported the same way; once the
    // sign-in has ended, nothing is.
    browserWorks = true;
    startSignIn(view, QStringLiteral("apple"));
    EXPECT_TRUE(view.unshownPageAddress().isEmpty());
    // Calling the kept callback after a successful open is a browser giving up later, and it
    // brings up the address.
    failOpenedPage();
    EXPECT_FALSE(view.unshownPageAddress().isEmpty());
    view.cancel();
    ASSERT_TRUE(waitUntil([&] { return !view.isAuthenticating(); }));
    EXPECT_TRUE(view.unshownPageAddress().isEmpty());
    // After the cancel, the same stale callback must bring back neither the address nor a running
    // session.
    failOpenedPage();
    EXPECT_TRUE(view.unshownPageAddress().isEmpty());
    EXPECT_FALSE(view.isSessionRunning());
}

TEST_F(AppDelegateTest, CheckForUpdatesShowsTheResult)
{
    storeTokens(backend.signIn());
    startSession();
    AppDelegate &app = makeDelegate();
    struct Case
    {
        const char *name;
        QString fault;
        UpdateManager::Status status;
        QString title;
    };
    // Each row sets a backend fault or none and expects a status and the title shown in the update
    // window; a 500 on the feed path gives the failed status.
    const Case cases[] = {
        {"up to date", {}, UpdateManager::upToDate, QStringLiteral("You’re up to date!")},
        {"feed fails", QStringLiteral("/updates/appcast.json=500"), UpdateManager::failed,
         QStringLiteral("Update check failed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearFaults();
        if (!c.fault.isEmpty())
            backend.setFault(c.fault);
        // Closing the window left from the previous row makes each row show that the check itself
        // brings the window up.
        if (app.updateWindow())
            app.updateWindow()->close();
        app.perform(QStringLiteral("checkForUpdates"));
        // perform returns before the check ends, so the test waits on the shared manager's status.
        ASSERT_TRUE(waitUntil([&] { return UpdateManager::shared().status() == c.status; }));
        HostedWindow *window = app.updateWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->title(), QStringLiteral("Software Update"));
        // The title is found by object name in the window's QML root; a missing root gives null
        // and fails the assertion below.
        QObject *title = window->rootObject() ? window->rootObject()->findChild<QObject *>(QStringLiteral("updateTitle")) : nullptr;
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("text").toString(), c.title);
    }
    // Chosen again, the item brings the same window back.
    HostedWindow *window = app.updateWindow();
    // Faults are cleared so that the repeated check, which reuses the window, ends up to date
    // again.
    backend.clearFaults();
    app.perform(QStringLiteral("checkForUpdates"));
    EXPECT_EQ(app.updateWindow(), window);
    EXPECT_TRUE(waitUntil([&] { return UpdateManager::shared().status() == UpdateManager::upToDate; }));
}

// "Open Release Page" hands the page to the browser; when none shows it, the
// window says so and offers the page's address to copy.
TEST_F(AppDelegateTest, AReleasePageNoBrowserShowsIsOfferedToCopy)
{
    // A second backend whose feed offers a newer version; isolateAppState points the app's state
    // at it, so the delegate's check finds the update.
    TestBackend::Options options;
    options.updateVersion = QStringLiteral("99.1.0");
    TestBackend newer(options);
    isolateAppState(newer.baseUrlText(), &secrets);
    storeTokens(newer.signIn());
    startSession();
    AppDelegate &app = makeDelegate();
    app.perform(QStringLiteral("checkForUpdates"));
    ASSERT_TRUE(waitUntil([] { return UpdateManager::shared().status() == UpdateManager::updateAvailable; }));
    HostedWindow *window = app.updateWindow();
    ASSERT_NE(window, nullptr);
    QQuickItem *root = window->rootObject();
    ASSERT_NE(root, nullptr);
    const QUrl page = UpdateManager::shared().releasePageURL();
    const auto shown = [&](const QString &name) { return ViewDriver::findItem(root, name); };
    const auto detail = [&] { return shown(QStringLiteral("updateDetail"))->property("text").toString(); };
    // The detail text before any click, kept to show that a successful open leaves it unchanged.
    const QString opensBrowser = detail();
    // Capture starts here, so only lines logged by the clicks count.
    LogCapture log;

    // A browser takes it: the window stays as it was.
    ViewDriver::click(window, shown(QStringLiteral("openReleasePageButton")));
    ASSERT_EQ(openedPages.size(), 1);
    EXPECT_EQ(openedPages.last(), page);
    EXPECT_EQ(shown(QStringLiteral("unshownReleasePage")), nullptr);
    EXPECT_EQ(detail(), opensBrowser);

    // None does.
    browserWorks = false;
    // The opener now fails at once: the click still records the page, making two, but the window
    // shows the fallback text and the address block.
    ViewDriver::click(window, shown(QStringLiteral("openReleasePageButton")));
    ASSERT_EQ(openedPages.size(), 2);
    EXPECT_EQ(detail(),
              QStringLiteral("Your browser could not be opened. Open this address in a browser to see the new version:"));
    QQuickItem *address = shown(QStringLiteral("unshownReleasePage"));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(ViewDriver::findItem(address, QStringLiteral("address"))->property("text").toString(),
              page.toString(QUrl::FullyEncoded));
    EXPECT_TRUE(log.contains(QStringLiteral("❌ UpdateManager: No browser could show the release page: ")));
    QQuickItem *copy = ViewDriver::findItem(address, QStringLiteral("copyAddressButton"));
    ASSERT_NE(copy, nullptr);
    // The clipboard is cleared first so that the text found afterwards can only come from the copy
    // button.
    QGuiApplication::clipboard()->clear();
    ViewDriver::click(window, copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page.toString(QUrl::FullyEncoded));
    // The button's title changes to confirm the copy.
    EXPECT_EQ(copy->property("title").toString(), QStringLiteral("Copied"));
}

TEST_F(AppDelegateTest, ASecondStartBringsTheOpenWindowForwardAndNeverAsksToSignIn)
{
    storeTokens(backend.signIn());
    AuthManager &auth = startSession();
    ASSERT_TRUE(auth.isAuthenticated());
    AppDelegate &app = makeDelegate();
    // The socket lives in the test's home folder, so the channel is private to this test.
    const QString socket = testHomePath() + QStringLiteral("/second-start.instance");
    InstanceChannel running(socket);
    ASSERT_TRUE(running.listen());
    int starts = 0;
    // Each message on the listening channel counts as a later start and goes to handleLaterStart,
    // as the running application would pass it.
    QObject::connect(&running, &InstanceChannel::urlsReceived, &app, [&](const QList<QUrl> &urls) {
        ++starts;
        app.handleLaterStart(urls);
    });
    const auto startAgain = [&] {
        const int before = starts;
        // A throwaway channel on the same socket sends an empty URL list, as a start without
        // links.
        ASSERT_TRUE(InstanceChannel(socket).sendToRunningInstance({}));
        ASSERT_TRUE(waitUntil([&] { return starts > before; }));
        // The login window of old opened one event later.
        processEventsFor(20ms);
    };

    // No window open: none opens.
    startAgain();
    EXPECT_EQ(app.settingsWindow(), nullptr);
    EXPECT_EQ(app.welcomeWindow(), nullptr);

    // The settings window, minimised: it comes back as it was.
    app.openSettings();
    HostedWindow *settings = app.settingsWindow();
    ASSERT_NE(settings, nullptr);
    // Minimised, the window is still open; the second start must restore it rather than open a new
    // one.
    settings->showMinimized();
    startAgain();
    EXPECT_EQ(app.settingsWindow(), settings);
    EXPECT_EQ(settings->identifier(), QStringLiteral("settings-window"));
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(settings->windowStates() & Qt::WindowMinimized);
    // The session stays signed in, so no later start leads to the login window.
    EXPECT_TRUE(auth.isAuthenticated());
}

TEST_F(AppDelegateTest, TheAvatarsWindowShowsTheOverviewOfTheLibrary)
{
    storeTokens(backend.signIn());
    startSession();
    // A real WebViewManager holding one stored avatar, wrapped as the library, so the avatars
    // window reads an actual library instead of the fake.
    WebViewManager manager(ReadyPlayerMeAPI::fromEnvironment(), AvatarService::fromEnvironment());
    StoredAvatar avatar;
    avatar.id = QUuid::createUuid();
    avatar.avatarId = QStringLiteral("avatar-1");
    avatar.createdAt = StoredAvatar::now();
    manager.setAvatars({avatar});
    WebViewManagerLibrary real(&manager);
    // Built by hand because makeDelegate wires in the fake library.
    delegate = std::make_unique<AppDelegate>(StatusItem::Presentation::hidden);
    delegate->authManager = session.get();
    delegate->webViewManager = &real;
    delegate->applicationDidFinishLaunching();

    delegate->openAvatarSettings();
    HostedWindow *window = delegate->avatarSettingsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), QStringLiteral("Avatars"));
    const auto named = [&](const QString &name) { return window->rootObject()->findChild<QQuickItem *>(name); };
    // The list exists only once the view has loaded, so it is waited for before the count is read.
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("avatarList")) != nullptr; }));
    EXPECT_EQ(named(QStringLiteral("avatarCount"))->property("text").toString(), QStringLiteral("Avatars: 1"));
    // The delegate refers to manager and real, which are locals destroyed at the end of this test,
    // before TearDown resets it.
    delegate.reset();
}
