/*
 * Drives the application's windows through a state machine: launching, then welcome or
 * authentication, then authenticated, then avatar creation or the main app. It reacts to AppEvents
 * passed to handle() and to two observers, one on the AuthManager's sign-in flag and one on the
 * AvatarLibrary's counts, and both re-check the current state before acting. Much of the work is
 * queued with later(). Window work goes through withWindows, which does nothing while no window
 * manager is set. start() must be called while the state is still launching.
 */
#include "AppCoordinator.h"

#include "core/UserSessionTaskManager.h"

#include "platform/AnalyticsClient.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <QTimer>

AppCoordinator::AppCoordinator(AuthManager *authManager, AvatarLibrary *library, bool isFirstLaunch, QObject *parent)
    : QObject(parent)
    , m_currentState(AppState::makeLaunching(isFirstLaunch))
    , m_authManager(authManager)
    , m_library(library)
{
    observeAuthStatus();
}

void AppCoordinator::later(std::function<void()> work)
{
    // A zero timer with this as context runs the work after the current event has been processed,
    // and drops it if the coordinator is destroyed first.
    QTimer::singleShot(0, this, std::move(work));
}

void AppCoordinator::withWindows(void (WindowManaging::*operation)())
{
    if (m_windowManager)
        (m_windowManager->*operation)();
}

void AppCoordinator::setCurrentState(AppState state)
{
    m_currentState = state;
    Q_EMIT currentStateChanged();
}

void AppCoordinator::start()
{
    Log::write(QStringLiteral("🚀 AppCoordinator starting with state: ") + m_currentState.description());
    if (m_currentState != AppState::launching) {
        Log::write(QStringLiteral("⚠️ AppCoordinator.start() called but not in launching state"));
        return;
    }
    transition(m_currentState.isFirstLaunch() ? AppState::welcome : AppState::authentication);
}

void AppCoordinator::handle(const AppEvent &event)
{
    Log::write(QStringLiteral("📨 AppCoordinator handling event: ") + event.description());
    switch (event.kind()) {
    case AppEvent::windowClosed:
        handleWindowClosed(event.window());
        break;
    case AppEvent::authenticationSuccess:
        handleAuthenticationSuccess();
        break;
    case AppEvent::logout:
        handleLogout();
        break;
    case AppEvent::avatarCreated:
        handleAvatarCreated();
        break;
    }
}

void AppCoordinator::transition(AppState state)
{
    Log::write(QStringLiteral("🔄 Transitioning from %1 to %2").arg(m_currentState.description(), state.description()));
    // The state is set before any side effect, so handlers reached from the windows shown below
    // already see the new state.
    setCurrentState(state);
    switch (state.value()) {
    case AppState::launching:
        break;
    case AppState::welcome:
        withWindows(&WindowManaging::showWelcomeWindow);
        break;
    case AppState::authentication:
        later([this] { spawn(authenticate(), QStringLiteral("AppCoordinator")); });
        break;
    case AppState::authenticated:
        later([this] {
            withWindows(&WindowManaging::closeLoginWindow);
            spawn(proceedAfterAuthentication(), QStringLiteral("AppCoordinator"));
        });
        break;
    case AppState::avatarCreation:
        withWindows(&WindowManaging::showAvatarCreatorWindow);
        // The avatar observer switches to creation mode here and to main-app mode in the mainApp
        // case; each switch replaces the previous connection.
        observeAvatarChanges(true);
        break;
    case AppState::mainApp:
        withWindows(&WindowManaging::closeLoginWindow);
        if (m_windowManager)
            later([this] { withWindows(&WindowManaging::showDesktopAvatar); });
        observeAvatarChanges(false);
        break;
    }
}

QCoro::Task<> AppCoordinator::authenticate()
{
    QPointer<AppCoordinator> self(this);
    if (!m_authManager)
        co_return;
    QCoro::Task<> checking = m_authManager->checkAuthStatus();
    co_await std::move(checking);
    // The coordinator may be gone after the await, so self is checked before any member is
    // touched. The login window opens only when the check found nobody signed in.
    if (self && m_authManager && !m_authManager->isAuthenticated())
        withWindows(&WindowManaging::showLoginWindow);
}

void AppCoordinator::handleWindowClosed(WindowType window)
{
    const AppState::Case state = m_currentState.value();
    if (state == AppState::welcome && window == WindowType::welcome) {
        transition(AppState::authentication);
    } else if (state == AppState::authentication && window == WindowType::login) {
        if (m_authManager && m_authManager->isAuthenticated())
            return;
        Log::write(QStringLiteral("⚠️ Login window closed without authentication. Quitting app."));
        requestTermination();
    } else if (state == AppState::avatarCreation && window == WindowType::avatars) {
        later([this] {
            // Signing out closes this window too; that must lead to the login
            // window, not end the application.
            if (!m_authManager || !m_authManager->isAuthenticated()) {
                Log::write(QStringLiteral("ℹ️ Avatar creation window closed after sign-out, not quitting"));
                return;
            }
            // Without a library the count is taken as 0, which quits the application.
            const int loaded = m_library ? m_library->avatarCounts().loaded : 0;
            if (loaded == 0) {
                Log::write(QStringLiteral("⚠️ Avatar creation window closed without creating avatar. Quitting app."));
                Q_EMIT terminationRequested();
                return;
            }
            Log::write(QStringLiteral("✅ Loaded avatar exists, proceeding to main app"));
            handle(AppEvent::make(AppEvent::avatarCreated));
        });
    } else {
        Log::write(QStringLiteral("ℹ️ Window %1 closed in state %2").arg(windowTypeName(window), m_currentState.description()));
    }
}

void AppCoordinator::requestTermination()
{
    later([this] { Q_EMIT terminationRequested(); });
}

void AppCoordinator::handleAuthenticationSuccess()
{
    if (m_currentState == AppState::authentication)
        transition(AppState::authenticated);
    else
        Log::write(QStringLiteral("⚠️ Authentication success in unexpected state: ") + m_currentState.description());
}

void AppCoordinator::handleLogout()
{
    Log::write(QStringLiteral("👋 User logged out"));
    // Returning here keeps a second sign-in check from starting, since transition(authentication)
    // starts one.
    if (m_currentState == AppState::authentication) {
        Log::write(QStringLiteral("ℹ️ Already in authentication state, ignoring logout event"));
        return;
    }
    // The task manager's session ends on a later turn, after the windows are closed and the state
    // has become authentication.
    later([] { UserSessionTaskManager::shared().endSession(); });
    AnalyticsClient::shared().setDefaultUser(QString());
    withWindows(&WindowManaging::closeAllWindows);
    transition(AppState::authentication);
}

void AppCoordinator::handleAvatarCreated()
{
    Log::write(QStringLiteral("✅ Avatar created"));
    if (m_currentState != AppState::avatarCreation)
        return;
    disconnect(m_avatarsObserver);
    m_avatarsObserver = {};
    transition(AppState::mainApp);
}

void AppCoordinator::observeAuthStatus()
{
    if (!m_authManager)
        return;
    // The starting value is recorded so that onAuthStatus ignores a signal that repeats a value it
    // has already seen.
    m_lastAuthenticated = m_authManager->isAuthenticated();
    connect(m_authManager, &AuthManager::isAuthenticatedChanged, this, [this] {
        const bool value = m_authManager->isAuthenticated();
        // The flag is read when the signal fires and acted on later, so each change is delivered
        // with its own value even if the flag moves again before the queued call runs.
        later([this, value] { onAuthStatus(value); });
    });
}

void AppCoordinator::onAuthStatus(bool authenticated)
{
    if (authenticated == m_lastAuthenticated)
        return;
    m_lastAuthenticated = authenticated;
    if (!authenticated) {
        Log::write(QStringLiteral("⚠️ User logged out via observer"));
        handle(AppEvent::make(AppEvent::logout));
        return;
    }
    // A sign-in noticed outside the authentication state changes only m_lastAuthenticated.
    if (m_currentState != AppState::authentication) {
        Log::write(QStringLiteral("ℹ️ Auth state changed to true, but already in state: ") + m_currentState.description());
        return;
    }
    Log::write(QStringLiteral("✅ User authenticated via observer"));
    if (m_authManager && m_authManager->currentUser()) {
        const AuthUser &user = *m_authManager->currentUser();
        AnalyticsClient::shared().setDefaultUser(QString());
        AnalyticsClient::shared().signal(QStringLiteral("userLoggedIn"), user.email.value_or(user.id));
        // The task-manager session starts before the success event, so the sync started after
        // authentication can read its user id.
        UserSessionTaskManager::shared().startSession(user.id);
    }
    handle(AppEvent::make(AppEvent::authenticationSuccess));
}

void AppCoordinator::observeAvatarChanges(bool creationMode)
{
    Log::write(creationMode ? QStringLiteral("👀 Starting to observe avatar changes (creation mode)")
                            : QStringLiteral("👀 Starting to observe avatar changes (main app mode)"));
    disconnect(m_avatarsObserver);
    if (!m_library) {
        m_avatarsObserver = {};
        return;
    }
    // Counts are taken when the library signals and handed over on a later turn, so onAvatars sees
    // the counts of that moment.
    const auto deliver = [this, creationMode] {
        const AvatarLibrary::Counts counts = m_library->avatarCounts();
        later([this, creationMode, counts] { onAvatars(creationMode, counts); });
    };
    m_avatarsObserver = connect(m_library, &AvatarLibrary::avatarsChanged, this, deliver);
    // Called once right away, so avatars already present are acted on without waiting for a
    // change.
    deliver();
}

void AppCoordinator::onAvatars(bool creationMode, AvatarLibrary::Counts counts)
{
    const AppState::Case state = m_currentState.value();
    if (creationMode) {
        // total includes placeholders, but only loaded avatars end creation: total 1 with loaded 0
        // keeps waiting.
        if (state != AppState::avatarCreation || counts.total == 0)
            return;
        if (counts.loaded == 0) {
            Log::write(QStringLiteral("⏳ Avatar placeholder detected, waiting for full load..."));
            return;
        }
        Log::write(QStringLiteral("🎉 Fully loaded avatar detected! Count: %1").arg(counts.loaded));
        handle(AppEvent::make(AppEvent::avatarCreated));
        return;
    }
    if (state == AppState::mainApp) {
        if (counts.loaded > 0)
            return;
        Log::write(QStringLiteral("⚠️ All avatars deleted, hiding desktop avatar and waiting for new avatar"));
        withWindows(&WindowManaging::closeDesktopAvatar);
        // Only the state changes, without transition, so no creator window opens and the observer
        // stays in main-app mode. Its next report with a loaded avatar sends avatarCreated and
        // returns to mainApp.
        setCurrentState(AppState::avatarCreation);
        Log::write(QStringLiteral("🔄 State changed to avatarCreation (silent, window already open)"));
    } else if (state == AppState::avatarCreation) {
        if (counts.total == 0)
            return;
        if (counts.loaded == 0) {
            Log::write(QStringLiteral("⏳ Avatar placeholder detected after deletion, waiting for full load..."));
            return;
        }
        Log::write(QStringLiteral("🎉 Fully loaded avatar detected after deletion! Count: %1").arg(counts.loaded));
        handle(AppEvent::make(AppEvent::avatarCreated));
    }
}

QCoro::Task<> AppCoordinator::proceedAfterAuthentication()
{
    // With no loaded avatars, the sync window shows and the state stays authenticated until the
    // sync decides. Otherwise the main app opens before syncing starts.
    const int loaded = m_library ? m_library->avatarCounts().loaded : 0;
    if (loaded == 0) {
        Log::write(QStringLiteral("ℹ️ No local avatars, showing sync window"));
        withWindows(&WindowManaging::presentSyncWindow);
    } else {
        Log::write(QStringLiteral("ℹ️ User has local avatars, showing desktop avatar and syncing in status bar"));
        transition(AppState::mainApp);
        withWindows(&WindowManaging::showSyncIndicator);
    }
    co_await startAvatarSync();
}

QCoro::Task<> AppCoordinator::startAvatarSync()
{
    QPointer<AppCoordinator> self(this);
    QPointer<AuthManager> auth = m_authManager;
    if (!auth || !m_library)
        co_return;
    Log::write(QStringLiteral("🔄 Starting avatar sync..."));
    // Each sync takes a new generation number. Once a newer sync starts, this one neither reports
    // progress nor clears the syncing flags.
    const quint64 generation = ++m_syncGeneration;
    // Whose synchronisation this is: the registry's session ends at sign-out
    // (before the session itself is cleared) and changes with the user.
    const std::optional<QString> userId = UserSessionTaskManager::shared().currentUserId();
    auth->setIsSyncing(true);
    auth->setSyncError(QString());

    QCoro::Task<> syncing = m_library->syncWithBackend([self, auth, generation](const QString &text) {
        if (self && auth && generation == self->m_syncGeneration)
            auth->setSyncProgress(text);
    });
    co_await std::move(syncing);
    if (!self || !auth)
        co_return;

    // Only the newest synchronisation owns the published values.
    const bool isCurrent = generation == m_syncGeneration;
    if (isCurrent) {
        auth->setIsSyncing(false);
        auth->setSyncProgress(QString());
    }
    const std::optional<QString> sessionUserId = UserSessionTaskManager::shared().currentUserId();
    // A user who was present at the start but is gone now means a sign-out during the sync.
    if (!auth->isAuthenticated() || (userId && !sessionUserId)) {
        Log::write(QStringLiteral("ℹ️ User logged out during sync, skipping post-sync logic"));
        co_return;
    }
    if (!isCurrent || sessionUserId != userId) {
        Log::write(QStringLiteral("ℹ️ Another sign-in happened during sync, skipping post-sync logic"));
        co_return;
    }
    Log::write(QStringLiteral("✅ Avatar sync completed"));
    withWindows(&WindowManaging::closeSyncWindow);

    const int loaded = m_library ? m_library->avatarCounts().loaded : 0;
    if (loaded == 0) {
        Log::write(QStringLiteral("⚠️ User has no loaded avatars, opening avatar creation"));
        transition(AppState::avatarCreation);
        co_return;
    }
    Log::write(QStringLiteral("✅ User has %1 loaded avatar(s)").arg(loaded));
    // When the main app opened before syncing, the state is already mainApp and no second
    // transition happens.
    if (m_currentState == AppState::mainApp)
        Log::write(QStringLiteral("ℹ️ Already in mainApp state, skipping transition"));
    else
        transition(AppState::mainApp);
}

QCoro::Task<> AppCoordinator::performLogout()
{
    // The task manager's session ends first, even without an auth manager; the sign-out itself is
    // awaited afterwards.
    UserSessionTaskManager::shared().endSession();
    if (!m_authManager)
        co_return;
    QCoro::Task<> signingOut = m_authManager->logout();
    co_await std::move(signingOut);
}
