/*
 * Builds and owns the application's windows, the status item and its menu, and serves as the
 * coordinator's window manager. applicationDidFinishLaunching sets up the status item, hands the
 * delegate to the coordinator and starts it, then follows the auth manager's loading, sign-in and
 * sync signals to rebuild the menu and the sync indicator. Menu choices arrive as action strings
 * in perform, which calls the matching member function. Each hosted window is made by makeWindow,
 * and its close lands in windowWillClose, which drops the held pointer and reports the window's
 * type to the coordinator. The last constructed delegate is reachable through shared() until it is
 * destroyed.
 */
#include "AppDelegate.h"

#include "StatusMenuModel.h"
#include "UpdateManager.h"

#include "backend/OAuthCallbackRouter.h"
#include "conversation/controls/AvatarControlsWindowController.h"
#include "core/Environment.h"
#include "platform/AppIdentity.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <QGuiApplication>
#include <QTimer>

using namespace std::chrono_literals;

namespace {
// A function-local static QPointer, so shared() returns null once the delegate it names has been
// destroyed.
QPointer<AppDelegate> &sharedDelegate()
{
    static QPointer<AppDelegate> delegate;
    return delegate;
}

// Identifiers tell window roles apart where one member can hold different windows;
// m_settingsWindow holds either the login window or the settings window.
const QString loginIdentifier = QStringLiteral("login-window");
const QString settingsIdentifier = QStringLiteral("settings-window");
const QString avatarsIdentifier = QStringLiteral("avatars-window");
const QString avatarsTitle = QStringLiteral("Avatars");
const QString syncIdentifier = QStringLiteral("sync-window");
const QString welcomeIdentifier = QStringLiteral("welcome-window");
// restoreStatusIcon acts only while the icon has this name, so the name also marks that the sync
// indicator is showing.
const QString syncingIcon = QStringLiteral("arrow.clockwise.circle.fill");
const QString normalIcon = QStringLiteral("MenuIcon");

// For example, view("Shell", "SettingsRootView") gives qrc:/Murrowvane/Shell/SettingsRootView.qml.
QUrl view(const char *module, const char *file)
{
    return QUrl(QStringLiteral("qrc:/Murrowvane/%1/%2.qml").arg(QLatin1String(module), QLatin1String(file)));
}

// The avatars window shows the avatar creator while the library opens it.
QUrl avatarsContent()
{
    return view("Shell", "AvatarsWindowContent");
}
} // namespace

AppDelegate::AppDelegate(StatusItem::Presentation presentation, QObject *parent)
    : QObject(parent)
    , m_presentation(presentation)
{
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    // Each new delegate replaces the shared one; the QPointer clears itself when this one is
    // destroyed.
    sharedDelegate() = this;
    // Which window the user saw last, for a later start to bring forward.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
            // Only hosted windows are remembered, so focusing any other window keeps the previous
            // hosted one.
            if (auto *hosted = qobject_cast<HostedWindow *>(window))
                m_lastFocusedWindow = hosted;
        });
    }
}

AppDelegate::~AppDelegate()
{
    // Cleared only if the coordinator still points here, so a window manager set by someone else
    // is left alone.
    if (coordinator && coordinator->windowManager() == this)
        coordinator->setWindowManager(nullptr);
    // The windows go before the engine that made their views.
    m_desktopAvatarController.reset();
    m_chatHistory.reset();
    // Each pointer is released before the delete, so while a window is being destroyed its member
    // already reads empty.
    for (WindowPointer *window : {&m_settingsWindow, &m_avatarSettingsWindow, &m_welcomeWindow,
                                  &m_syncWindow, &m_updateWindow})
        delete window->release();
    m_statusItem.reset();
}

AppDelegate *AppDelegate::shared()
{
    return sharedDelegate();
}

bool AppDelegate::isRunningInPreview()
{
    return qEnvironmentVariable("XCODE_RUNNING_FOR_PREVIEWS") == QLatin1String("1");
}

bool AppDelegate::isSignedIn() const
{
    // False when there is no auth manager.
    return authManager && authManager->isAuthenticated();
}

bool AppDelegate::ensureSignedIn()
{
    // Returns true only when signed in; on false the caller opens nothing, because the login
    // window has been scheduled instead.
    if (isSignedIn())
        return true;
    // A session window asked for while signed out: the login window instead.
    closeWindowsAfterLogout();
    showLoginWindow();
    return false;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // In a preview nothing is set up: no status item, coordinator start or subscriptions.
    if (isRunningInPreview()) {
        Log::write(QStringLiteral("Preview detected — AppDelegate logic skipped"));
        return;
    }
    setupStatusItem();
    // The delegate becomes the window manager before start(), so the windows the first state asks
    // for can open.
    if (coordinator) {
        coordinator->setWindowManager(this);
        coordinator->start();
    }
    // Subscriptions follow start(), so they react only to changes from here on; the initial menu
    // comes from the rebuild they schedule.
    observeLoadingState();
    observeSyncState();
}

// MARK: status item and menu

void AppDelegate::setupStatusItem()
{
    m_statusItem = std::make_unique<StatusItem>(&m_engine, m_presentation);
    connect(m_statusItem.get(), &StatusItem::triggered, this, &AppDelegate::perform);
    // The first menu build and showing the menu's window wait for the next event-loop turn.
    QTimer::singleShot(0, this, [this] {
        updateMenu();
        // Without a tray the menu's window is the user's way in.
        m_statusItem->showWindow();
    });
}

void AppDelegate::updateMenu()
{
    if (!m_statusItem)
        return;
    // The items depend on the sign-in state and on whether the user has hidden the sync window.
    m_statusItem->setItems(StatusMenuModel::items(authManager, m_isSyncWindowClosedByUser));
}

void AppDelegate::observeLoadingState()
{
    if (!authManager)
        return;
    // Each signal queues its own rebuild for the next turn; several signals in one turn give
    // several rebuilds of the same menu.
    const auto rebuild = [this] { QTimer::singleShot(0, this, [this] { updateMenu(); }); };
    connect(authManager, &AuthManager::isLoadingChanged, this, rebuild);
    // The menu also follows sign-in and sign-out, so it never offers Login
    // to a signed-in user or the windows to a signed-out one.
    connect(authManager, &AuthManager::isAuthenticatedChanged, this, rebuild);
    connect(authManager, &AuthManager::currentUserChanged, this, rebuild);
    // Builds the menu once for the current state, without waiting for a signal.
    rebuild();
}

void AppDelegate::observeSyncState()
{
    if (!authManager)
        return;
    connect(authManager, &AuthManager::isSyncingChanged, this, [this] {
        // When syncing stops the hidden-window flag resets and the normal icon returns; while
        // syncing, the indicator is refreshed only if the user has hidden the sync window.
        if (!authManager->isSyncing()) {
            m_isSyncWindowClosedByUser = false;
            restoreStatusIcon();
            updateMenu();
        } else if (m_isSyncWindowClosedByUser) {
            refreshSyncIndicator();
        }
    });
    connect(authManager, &AuthManager::syncProgressChanged, this, [this] {
        // An empty progress string leaves the previous tooltip in place.
        if (m_isSyncWindowClosedByUser && m_statusItem && !authManager->syncProgress().isEmpty())
            m_statusItem->setToolTip(authManager->syncProgress());
    });
}

void AppDelegate::refreshSyncIndicator()
{
    if (!authManager)
        return;
    // The syncing icon and tooltip appear only when all three hold; for example, syncing with the
    // sync window visible falls to the else branch and keeps the normal icon.
    if (m_statusItem && authManager->isSyncing() && m_isSyncWindowClosedByUser) {
        m_statusItem->setIconName(syncingIcon);
        const QString progress = authManager->syncProgress();
        m_statusItem->setToolTip(progress.isEmpty() ? QStringLiteral("Synchronizing avatars...") : progress);
    } else {
        restoreStatusIcon();
    }
    updateMenu();
}

void AppDelegate::restoreStatusIcon()
{
    // Does nothing unless the syncing icon is up, so the tooltip is only reset when the indicator
    // was shown.
    if (!m_statusItem || m_statusItem->iconName() != syncingIcon)
        return;
    m_statusItem->setIconName(normalIcon);
    m_statusItem->setToolTip(AppIdentity::applicationName());
}

void AppDelegate::showSyncIndicator()
{
    // Treats the sync window as hidden by the user, so a running sync shows in the status item.
    m_isSyncWindowClosedByUser = true;
    refreshSyncIndicator();
}

void AppDelegate::perform(const QString &action)
{
    // Built once for all calls; an action string not in the table is ignored.
    static const QHash<QString, void (AppDelegate::*)()> actions{
        {QStringLiteral("openLogin"), &AppDelegate::openLogin},
        {QStringLiteral("logout"), &AppDelegate::logout},
        {QStringLiteral("openSettings"), &AppDelegate::openSettings},
        {QStringLiteral("openAvatarSettings"), &AppDelegate::openAvatarSettings},
        {QStringLiteral("openChatHistory"), &AppDelegate::openChatHistory},
        {QStringLiteral("checkForUpdates"), &AppDelegate::checkForUpdates},
        {QStringLiteral("showSyncWindow"), &AppDelegate::showSyncWindow},
        {QStringLiteral("quitApp"), &AppDelegate::quitApp},
    };
    if (const auto found = actions.constFind(action); found != actions.cend())
        (this->**found)();
}

// MARK: menu actions

void AppDelegate::openLogin()
{
    showLoginWindow();
}

void AppDelegate::logout()
{
    if (!coordinator)
        return;
    // The coordinator is checked again when the timer fires, and the timer is bound to the
    // delegate, so a gone coordinator or delegate makes the call do nothing.
    QPointer<AppCoordinator> running = coordinator;
    QTimer::singleShot(0, this, [running] {
        if (running)
            spawn(running->performLogout(), QStringLiteral("AppDelegate"));
    });
}

void AppDelegate::quitApp()
{
    // Windows close first, then the request goes out, both in the next event-loop turn.
    QTimer::singleShot(0, this, [this] {
        closeAllWindows();
        Q_EMIT terminationRequested();
    });
}

void AppDelegate::checkForUpdates()
{
    UpdateManager &updates = UpdateManager::shared();
    // One connection, however often the item is chosen.
    connect(&updates, &UpdateManager::presentRequested, this, &AppDelegate::presentUpdateWindow, Qt::UniqueConnection);
    updates.checkForUpdates();
}

void AppDelegate::presentUpdateWindow()
{
    // Only one update window: a second request brings the existing one forward.
    if (m_updateWindow) {
        m_updateWindow->bringForward();
        return;
    }
    m_updateWindow = makeWindow(QStringLiteral("update-window"), QStringLiteral("Software Update"),
                                view("Shell", "UpdateCheckView"),
                                {{QStringLiteral("updateManager"), QVariant::fromValue(&UpdateManager::shared())}},
                                QSize(460, 200), false);
}

QVariantMap AppDelegate::settingsViewProperties()
{
    return {{QStringLiteral("webViewManager"), QVariant::fromValue<QObject *>(webViewManager.data())}};
}

void AppDelegate::openSettings()
{
    if (!webViewManager || !authManager)
        return;
    if (!ensureSignedIn())
        return;
    // A held settings window gets a fresh view and is brought forward; a held login window is
    // released and deleted later, and a new settings window takes the member.
    if (m_settingsWindow && m_settingsWindow->identifier() == settingsIdentifier) {
        m_settingsWindow->setView(view("Shell", "SettingsRootView"), settingsViewProperties());
        m_settingsWindow->growToFitContent();
        m_settingsWindow->bringForward();
        return;
    }
    if (m_settingsWindow)
        m_settingsWindow.release()->deleteLater();
    m_settingsWindow = makeWindow(settingsIdentifier, QStringLiteral("Settings"), view("Shell", "SettingsRootView"),
                                  settingsViewProperties(), QSize(800, 600), true);
    // The minimum equals the initial content size, so the window can grow but not shrink below it.
    m_settingsWindow->setMinimumSize(QSize(800, 600));
    m_settingsWindow->growToFitContent();
    m_settingsWindow->centerOnScreen();
}

void AppDelegate::openAvatarSettings()
{
    if (!webViewManager || !authManager)
        return;
    if (!ensureSignedIn())
        return;
    // Reused only while it is the avatars window; otherwise a new one is made.
    if (m_avatarSettingsWindow && m_avatarSettingsWindow->identifier() == avatarsIdentifier) {
        m_avatarSettingsWindow->setView(avatarsContent(), avatarsViewProperties());
        m_avatarSettingsWindow->bringForward();
        return;
    }
    m_avatarSettingsWindow = makeWindow(avatarsIdentifier, avatarsTitle, avatarsContent(),
                                        avatarsViewProperties(), QSize(800, 600), true);
}

void AppDelegate::openChatHistory()
{
    if (!authManager)
        return;
    if (!ensureSignedIn())
        return;
    // Made once and kept: reopening shows the same state without a reload.
    if (!m_chatHistory)
        m_chatHistory = std::make_unique<ChatHistoryWindowController>(&m_engine);
    m_chatHistory->showWindow();
}

void AppDelegate::showSyncWindow()
{
    // Whether the window is brought forward or rebuilt, the user now sees it, so the hidden flag
    // clears and the normal icon returns.
    if (m_syncWindow)
        m_syncWindow->bringForward();
    else
        presentSyncWindow();
    m_isSyncWindowClosedByUser = false;
    restoreStatusIcon();
    updateMenu();
}

// MARK: window operations


QVariantMap AppDelegate::avatarsViewProperties() const
{
    // The view gets the library object, or null when there is no manager.
    return {{QStringLiteral("webViewManager"), QVariant::fromValue(webViewManager ? webViewManager->libraryObject() : nullptr)}};
}

AppDelegate::WindowPointer AppDelegate::makeWindow(const QString &identifier, const QString &title, const QUrl &source,
                                                   const QVariantMap &properties, const QSize &size, bool resizable)
{
    // The close signal is connected before the window is brought forward, so any close of a made
    // window reaches windowWillClose; the caller takes ownership of the returned pointer.
    WindowPointer window(new HostedWindow(&m_engine, identifier, title));
    window->setView(source, properties);
    window->setContentSize(size, resizable);
    window->centerOnScreen();
    connect(window.get(), &HostedWindow::windowWillClose, this, &AppDelegate::windowWillClose);
    window->bringForward();
    return window;
}

void AppDelegate::showWelcomeWindow()
{
    if (m_welcomeWindow && m_welcomeWindow->identifier() == welcomeIdentifier) {
        m_welcomeWindow->bringForward();
        return;
    }
    // The welcome view starts with isLoading true and gets the coordinator.
    m_welcomeWindow = makeWindow(welcomeIdentifier, QStringLiteral("Welcome to Murrowvane"), view("Library", "WelcomeView"),
                                 {{QStringLiteral("coordinator"), QVariant::fromValue(coordinator.data())},
                                  {QStringLiteral("isLoading"), true}},
                                 QSize(800, 600), false);
}

void AppDelegate::showLoginWindow()
{
    if (!authManager)
        return;
    // A login window already held is only brought forward, with no deferral.
    if (m_settingsWindow && m_settingsWindow->identifier() == loginIdentifier) {
        m_settingsWindow->bringForward();
        return;
    }
    // Shown after the current event, like every window the session opens.
    QTimer::singleShot(0, this, [this] {
        // Checked again after the deferral: two calls in one turn both pass the first check, and
        // the second timer then finds the first one's login window and returns.
        if (!authManager || (m_settingsWindow && m_settingsWindow->identifier() == loginIdentifier))
            return;
        // Any settings window held is released and deleted later so the login window can take the
        // member.
        if (m_settingsWindow)
            m_settingsWindow.release()->deleteLater();
        m_settingsWindow = makeWindow(loginIdentifier, QStringLiteral("Login"), view("Backend", "LoginView"),
                                      {{QStringLiteral("authManager"), QVariant::fromValue(authManager.data())},
                                       {QStringLiteral("coordinator"), QVariant::fromValue(coordinator.data())}},
                                      QSize(600, 500), false);
    });
}

void AppDelegate::closeLoginWindow()
{
    // The login window is closed through closeAndDrop only when the shared member holds it; other
    // visible login windows are closed as strays.
    if (m_settingsWindow && m_settingsWindow->identifier() == loginIdentifier)
        closeAndDrop(m_settingsWindow);
    closeStrayWindows({loginIdentifier});
}

void AppDelegate::showAvatarCreatorWindow()
{
    if (!webViewManager || !authManager)
        return;
    if (!ensureSignedIn())
        return;
    // The creator always gets a new window; any avatars window held is closed first, which reports
    // its close.
    if (m_avatarSettingsWindow)
        closeAndDrop(m_avatarSettingsWindow);
    m_avatarSettingsWindow = makeWindow(avatarsIdentifier, QStringLiteral("Create Your Avatar"), avatarsContent(),
                                        avatarsViewProperties(), QSize(800, 600), true);
    QPointer<AvatarLibrary> library = webViewManager;
    // Once the creator has given way to the overview, this is the avatars
    // window; it keeps that title when brought forward again.
    HostedWindow *window = m_avatarSettingsWindow.get();
    // The connection belongs to the window, so it ends when the window goes; it retitles the
    // window once the library hides its web view.
    connect(library, &AvatarLibrary::webViewVisibleChanged, window, [window, library] {
        if (library && !library->isWebViewVisible())
            window->setTitle(avatarsTitle);
    });
    // Half a second later the editing avatar id is cleared and the web view shown; the library
    // pointer is checked because it may be gone by then.
    QTimer::singleShot(500ms, this, [library] {
        if (!library)
            return;
        if (AvatarCreatorSettings *settings = library->avatarSettings())
            settings->clearEditingAvatarId();
        library->showWebView(true);
    });
}

void AppDelegate::showDesktopAvatar()
{
    // Never shown while signed out.
    if (!webViewManager || !authManager || !isSignedIn())
        return;
    // Made once and reused until closeDesktopAvatar resets it; without an avatar source nothing is
    // shown.
    if (!m_desktopAvatarController) {
        ActiveAvatarSource *avatars = webViewManager->avatarSource();
        if (!avatars)
            return;
        // The conversation's controls panel, at the avatar's feet; its voice
        // indicator opens the settings through the delegate.
        const AvatarControlsPanelFactory makeControlsPanel = [this](AvatarOverlayCoordinator &coordinator) {
            return std::make_unique<AvatarControlsWindowController>(&coordinator, &m_engine, [] {
                // Goes through shared() instead of capturing the delegate, so the callback does
                // nothing once no delegate exists.
                if (AppDelegate *delegate = AppDelegate::shared())
                    delegate->openSettings();
            });
        };
        m_desktopAvatarController =
            std::make_unique<AvatarOverlayWindowController>(avatars, &m_engine, makeControlsPanel);
    }
    m_desktopAvatarController->showWindow();
}

void AppDelegate::closeDesktopAvatar()
{
    // The controller keeps the avatar's position as it goes.
    m_desktopAvatarController.reset();
}

void AppDelegate::presentSyncWindow()
{
    if (!authManager)
        return;
    // A held sync window is closed and replaced by a new one.
    if (m_syncWindow)
        closeAndDrop(m_syncWindow);
    m_isSyncWindowClosedByUser = false;
    m_syncWindow = makeWindow(syncIdentifier, QStringLiteral("Synchronizing..."), view("Library", "SyncProgressView"),
                              {{QStringLiteral("authManager"), QVariant::fromValue(authManager.data())}},
                              QSize(400, 320), false);
    // The sync window stays above other windows.
    m_syncWindow->setFlag(Qt::WindowStaysOnTopHint);
}

void AppDelegate::closeSyncWindow()
{
    // Only closes; windowWillClose keeps the pointer while syncing runs and drops it otherwise.
    if (m_syncWindow)
        m_syncWindow->close();
}

void AppDelegate::closeChatHistoryWindow()
{
    if (!m_chatHistory)
        return;
    // Closes the window, then drops the controller, so the next open builds a new one.
    m_chatHistory->window()->close();
    m_chatHistory.reset();
}

void AppDelegate::closeWelcomeWindow()
{
    if (m_welcomeWindow && m_welcomeWindow->identifier() == welcomeIdentifier)
        closeAndDrop(m_welcomeWindow);
}

void AppDelegate::closeWindowsAfterLogout()
{
    // Only the settings and avatars windows close; a login window in the shared member is left
    // open.
    if (m_settingsWindow && m_settingsWindow->identifier() == settingsIdentifier)
        closeAndDrop(m_settingsWindow);
    if (m_avatarSettingsWindow && m_avatarSettingsWindow->identifier() == avatarsIdentifier)
        closeAndDrop(m_avatarSettingsWindow);
    closeStrayWindows({settingsIdentifier, avatarsIdentifier});
}

void AppDelegate::closeAllWindows()
{
    // Hides the web view first, then closes every window the delegate tracks except the login and
    // update windows.
    if (webViewManager)
        webViewManager->hideWebView();
    closeSyncWindow();
    closeChatHistoryWindow();
    closeWelcomeWindow();
    closeWindowsAfterLogout();
    closeDesktopAvatar();
}

void AppDelegate::closeAndDrop(WindowPointer &window)
{
    // Closing reports through the window-closed dispatch, which may already
    // drop the reference.
    HostedWindow *closing = window.get();
    closing->close();
    // Reset only if the member still holds the closing window, since windowWillClose may already
    // have reset it.
    if (window.get() == closing)
        window.reset();
}

void AppDelegate::closeStrayWindows(const QStringList &identifiers)
{
    // Windows held in the members are skipped because callers close those through closeAndDrop;
    // only visible windows with a listed identifier close.
    const QList<HostedWindow *> held{m_settingsWindow.get(), m_avatarSettingsWindow.get()};
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        auto *hosted = qobject_cast<HostedWindow *>(window);
        if (hosted && !held.contains(hosted) && identifiers.contains(hosted->identifier()) && hosted->isVisible())
            hosted->close();
    }
}

// MARK: window-closed dispatch

void AppDelegate::report(WindowType window)
{
    // Without a coordinator a closed window is not reported.
    if (coordinator)
        coordinator->handle(AppEvent::makeWindowClosed(window));
}

void AppDelegate::windowWillClose(HostedWindow *window)
{
    // Closing the sync window during a sync keeps it held, so showSyncWindow can bring it back,
    // and turns on the status indicator; after syncing it is dropped.
    if (window == m_syncWindow.get()) {
        if (authManager && authManager->isSyncing()) {
            m_isSyncWindowClosedByUser = true;
            Log::write(QStringLiteral("ℹ️ Sync window closed by user, showing status bar indicator"));
            refreshSyncIndicator();
        } else {
            m_syncWindow.reset();
        }
    } else if (window->identifier() == loginIdentifier) {
        if (window == m_settingsWindow.get())
            m_settingsWindow.reset();
        report(WindowType::login);
    } else if (window == m_avatarSettingsWindow.get()) {
        m_avatarSettingsWindow.reset();
        // Closing the avatars window also hides the library's web view.
        if (webViewManager)
            webViewManager->hideWebView();
        report(WindowType::avatars);
    } else if (window == m_settingsWindow.get()) {
        m_settingsWindow.reset();
        report(WindowType::settings);
    } else if (window->identifier() == welcomeIdentifier) {
        if (window == m_welcomeWindow.get())
            m_welcomeWindow.reset();
        report(WindowType::welcome);
    }
}

// MARK: later starts and URL callbacks

void AppDelegate::handleLaterStart(const QList<QUrl> &urls)
{
    // URLs take priority: a start that carries them only delivers them and brings nothing forward.
    if (!urls.isEmpty()) {
        handleIncomingURLs(urls);
        return;
    }
    // Started again by the user: whatever is open comes forward. The
    // coordinator alone decides when to ask for a sign-in.
    if (HostedWindow *window = currentWindow()) {
        window->bringForward();
        return;
    }
    // A visible chat history window comes forward next.
    if (ChatHistoryWindow *history = chatHistoryWindow(); history && history->isVisible()) {
        m_chatHistory->showWindow();
        return;
    }
    // With nothing open, the status item's window is shown.
    if (m_statusItem)
        m_statusItem->showWindow();
}

HostedWindow *AppDelegate::currentWindow() const
{
    // The last focused hosted window wins if still visible; otherwise the first visible one in the
    // order settings or login, welcome, avatars, sync, update.
    const auto isOpen = [](const HostedWindow *window) { return window && window->isVisible(); };
    if (isOpen(m_lastFocusedWindow))
        return m_lastFocusedWindow;
    for (HostedWindow *window : {m_settingsWindow.get(), m_welcomeWindow.get(), m_avatarSettingsWindow.get(),
                                 m_syncWindow.get(), m_updateWindow.get()}) {
        if (isOpen(window))
            return window;
    }
    return nullptr;
}

void AppDelegate::handleIncomingURLs(const QList<QUrl> &urls)
{
    const QString scheme = Environment::oauthCallbackScheme();
    for (const QUrl &url : urls) {
        // Only URLs with the configured callback scheme and host oauth are delivered; others are
        // skipped.
        if (url.scheme().isEmpty() || url.host().isEmpty() || url.scheme() != scheme || url.host() != QLatin1String("oauth"))
            continue;
        // The log shows the URL without its query.
        Log::write(QStringLiteral("🔗 Received OAuth callback via URL scheme: ") + OAuthCallbackRouter::withoutQuery(url));
        // The sign-in that waits for it takes it, with its own provider.
        OAuthCallbackRouter::shared().deliver(url);
    }
}
