/*
 * Drives AppCoordinator through launch, sign-in, avatar synchronisation and sign-out, checking the
 * states it reaches, the log lines it writes and the window-manager calls that
 * RecordingWindowManager records in order. The fixture pairs a real session from ShellTest with a
 * FakeAvatarLibrary whose avatars and synchronisation the tests set and hold. start builds the
 * coordinator, attaches the windows and a spy on terminationRequested, then starts it. Transitions
 * happen asynchronously, so tests wait with waitUntil instead of checking at once.
 */
#include "FakeAvatarLibrary.h"
#include "RecordingWindowManager.h"
#include "ShellFixture.h"

#include "platform/Log.h"
#include "shell/AppCoordinator.h"

#include <QSignalSpy>

namespace {
// The coordinator over the real session (against the local backend in this
// process), a fake library and a recording window manager.
class AppCoordinatorTest : public ShellTest
{
protected:
    // Reuses a session that was started already, so a test may set the session up first. The spy
    // is made before start, so a termination raised from start onward is counted.
    AppCoordinator &start(bool isFirstLaunch = false)
    {
        AuthManager &auth = session ? *session : startSession();
        coordinator = std::make_unique<AppCoordinator>(&auth, &library, isFirstLaunch);
        coordinator->setWindowManager(&windows);
        terminations = std::make_unique<QSignalSpy>(coordinator.get(), &AppCoordinator::terminationRequested);
        coordinator->start();
        return *coordinator;
    }

    // True once the coordinator's current state equals state; how long to wait is left to
    // waitUntil.
    bool reaches(AppState::Case state) { return waitUntil([&] { return coordinator->currentState() == state; }); }

    // Signs a complete user in through the session, as the sign-in view does.
    void signIn(const QString &account = QStringLiteral("sam@example.org"))
    {
        // Stores the tokens of a user freshly signed in at the backend, then has the session check
        // them so that it reports signed in, as a real sign-in would.
        storeTokens(backend.signIn(account));
        awaitTask(session->checkAuthStatus());
    }

    void TearDown() override
    {
        // The coordinator is destroyed first, while the session and windows it points to still
        // exist.
        coordinator.reset();
        ShellTest::TearDown();
    }

    FakeAvatarLibrary library;
    RecordingWindowManager windows;
    std::unique_ptr<AppCoordinator> coordinator;
    std::unique_ptr<QSignalSpy> terminations;
};
} // namespace

TEST_F(AppCoordinatorTest, FirstLaunchShowsWelcomeThenSignIn)
{
    LogCapture log;
    AppCoordinator &machine = start(true);
    EXPECT_TRUE(log.contains(QStringLiteral("🚀 AppCoordinator starting with state: launching(isFirstLaunch: true)")));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Transitioning from launching(isFirstLaunch: true) to welcome")));
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("showWelcomeWindow")});

    // A second start outside the launching state only logs a warning.
    machine.start();
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ AppCoordinator.start() called but not in launching state")));
    // Closing a window that is not the current state's window is logged and otherwise ignored.
    machine.handle(AppEvent::makeWindowClosed(WindowType::login));
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ Window login closed in state welcome")));

    machine.handle(AppEvent::makeWindowClosed(WindowType::welcome));
    EXPECT_TRUE(log.contains(QStringLiteral("📨 AppCoordinator handling event: windowClosed(welcome)")));
    ASSERT_TRUE(reaches(AppState::authentication));
    ASSERT_TRUE(waitUntil([&] { return windows.count(QStringLiteral("showLoginWindow")) == 1; }));
    // The welcome window closing again in authentication is only logged.
    machine.handle(AppEvent::makeWindowClosed(WindowType::welcome));
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ Window welcome closed in state authentication")));
}

TEST_F(AppCoordinatorTest, ClosingTheLoginWindowQuitsOnlyWhileSignedOut)
{
    LogCapture log;
    AppCoordinator &machine = start();
    ASSERT_TRUE(waitUntil([&] { return windows.count(QStringLiteral("showLoginWindow")) == 1; }));
    // With no one signed in, closing the login window requests termination.
    machine.handle(AppEvent::makeWindowClosed(WindowType::login));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Login window closed without authentication. Quitting app.")));
    ASSERT_TRUE(waitUntil([&] { return terminations->count() == 1; }));
}

TEST_F(AppCoordinatorTest, SignInWithoutAvatarsSyncsThenOpensAvatarCreation)
{
    LogCapture log;
    start();
    ASSERT_TRUE(waitUntil([&] { return windows.count(QStringLiteral("showLoginWindow")) == 1; }));
    signIn();
    ASSERT_TRUE(reaches(AppState::avatarCreation));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ User authenticated via observer")));
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ No local avatars, showing sync window")));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ User has no loaded avatars, opening avatar creation")));
    // Signing in sets the shared task manager's current user to the session's user.
    EXPECT_EQ(UserSessionTaskManager::shared().currentUserId(), session->currentUser()->id);
    // With no local avatars, the sync window opens and closes before the avatar creator is shown.
    EXPECT_EQ(windows.calls, (QStringList{QStringLiteral("showLoginWindow"), QStringLiteral("closeLoginWindow"),
                                          QStringLiteral("presentSyncWindow"), QStringLiteral("closeSyncWindow"),
                                          QStringLiteral("showAvatarCreatorWindow")}));
    EXPECT_FALSE(session->isSyncing());
    EXPECT_TRUE(session->syncProgress().isEmpty());

    // A placeholder waits; the loaded avatar leads to the main phase.
    library.setAvatars(0, 1);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("⏳ Avatar placeholder detected, waiting for full load...")); }));
    library.setAvatars(1);
    ASSERT_TRUE(reaches(AppState::mainApp));
    EXPECT_TRUE(log.contains(QStringLiteral("🎉 Fully loaded avatar detected! Count: 1")));
    ASSERT_TRUE(waitUntil([&] { return windows.count(QStringLiteral("showDesktopAvatar")) == 1; }));

    // All avatars deleted: the desktop avatar goes, no window opens, and a
    // new avatar brings it back.
    windows.calls.clear();
    // The calls are cleared so that only the deletion's own window calls are compared.
    library.setAvatars(0);
    ASSERT_TRUE(reaches(AppState::avatarCreation));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 State changed to avatarCreation (silent, window already open)")));
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("closeDesktopAvatar")});
    library.setAvatars(0, 1);
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("⏳ Avatar placeholder detected after deletion, waiting for full load...")); }));
    library.setAvatars(2);
    ASSERT_TRUE(reaches(AppState::mainApp));
    EXPECT_TRUE(log.contains(QStringLiteral("🎉 Fully loaded avatar detected after deletion! Count: 2")));
}

TEST_F(AppCoordinatorTest, SignInWithLoadedAvatarsShowsTheAvatarAndSyncsInTheStatusBar)
{
    LogCapture log;
    library.setAvatars(2);
    startSession();
    // holdSync keeps the library's sync running until finishSync, so the state during the sync can
    // be checked.
    library.holdSync = true;
    start();
    ASSERT_TRUE(waitUntil([&] { return windows.count(QStringLiteral("showLoginWindow")) == 1; }));
    signIn();
    ASSERT_TRUE(reaches(AppState::mainApp));
    ASSERT_TRUE(waitUntil([&] { return library.isSyncRunning; }));
    EXPECT_TRUE(session->isSyncing());
    EXPECT_EQ(session->syncProgress(), QStringLiteral("Loading avatar list..."));
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ User has local avatars, showing desktop avatar and syncing in status bar")));
    // With avatars already loaded, the sync shows in a status-bar indicator instead of the sync
    // window.
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("showSyncIndicator")));
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("presentSyncWindow")));

    library.finishSync();
    // Finishing the sync while already in mainApp only logs, and the state stays.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("ℹ️ Already in mainApp state, skipping transition")); }));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ User has 2 loaded avatar(s)")));
    EXPECT_FALSE(session->isSyncing());
    EXPECT_EQ(coordinator->currentState(), AppState::mainApp);
}

TEST_F(AppCoordinatorTest, SignInBeforeStartIsLoggedAndDropped)
{
    LogCapture log;
    startSession();
    // The coordinator is built here without the fixture's start, so terminations stays empty in
    // this test and must not be used. With isFirstLaunch true, it sits in welcome when the sign-in
    // arrives.
    coordinator = std::make_unique<AppCoordinator>(session.get(), &library, true);
    coordinator->setWindowManager(&windows);
    coordinator->start();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("ℹ️ Auth state changed to true, but already in state: welcome")); }));
    EXPECT_EQ(coordinator->currentState(), AppState::welcome);
    // The closed welcome window moves on; the session is already signed in.
    coordinator->handle(AppEvent::makeWindowClosed(WindowType::welcome));
    EXPECT_TRUE(waitUntil([&] { return coordinator->currentState() == AppState::authentication; }));
    // No login window is shown, since the session is already signed in.
    EXPECT_EQ(windows.count(QStringLiteral("showLoginWindow")), 0);
}

TEST_F(AppCoordinatorTest, SignOutDuringSyncSkipsThePostSyncSteps)
{
    LogCapture log;
    library.holdSync = true;
    library.avatarsAfterSync = std::pair{1, 0};
    start();
    ASSERT_TRUE(waitUntil([&] { return windows.count(QStringLiteral("showLoginWindow")) == 1; }));
    signIn();
    ASSERT_TRUE(waitUntil([&] { return library.isSyncRunning; }));
    windows.calls.clear();

    // Logging out while the sync is held means that, when the sync ends, the coordinator skips the
    // steps that would close the sync window or show the avatar.
    awaitTask(coordinator->performLogout());
    ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("ℹ️ User logged out during sync, skipping post-sync logic")); }));
    ASSERT_TRUE(reaches(AppState::authentication));
    EXPECT_FALSE(session->isSyncing());
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ User logged out via observer")));
    EXPECT_TRUE(log.contains(QStringLiteral("👋 User logged out")));
    ASSERT_TRUE(waitUntil([&] { return windows.count(QStringLiteral("showLoginWindow")) == 1; }));
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("closeAllWindows")));
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("closeSyncWindow")));
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("showDesktopAvatar")));
    EXPECT_FALSE(UserSessionTaskManager::shared().currentUserId());

    // A logout event while in authentication is ignored.
    coordinator->handle(AppEvent::make(AppEvent::logout));
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ Already in authentication state, ignoring logout event")));
}

TEST_F(AppCoordinatorTest, SyncOfAnEarlierUserDoesNotActForTheNextOne)
{
    LogCapture log;
    library.holdSync = true;
    start();
    ASSERT_TRUE(waitUntil([&] { return windows.count(QStringLiteral("showLoginWindow")) == 1; }));
    signIn(QStringLiteral("first@example.org"));
    ASSERT_TRUE(waitUntil([&] { return library.isSyncRunning; }));
    awaitTask(coordinator->performLogout());
    ASSERT_TRUE(reaches(AppState::authentication));
    // The second user's sign-in starts its own synchronisation.
    signIn(QStringLiteral("second@example.org"));
    // A syncCount of 2 shows that the second sign-in started a sync of its own.
    ASSERT_TRUE(waitUntil([&] { return library.syncCount == 2 && library.isSyncRunning; }));
    EXPECT_TRUE(session->isSyncing());
    // Only one completion is logged after the release, so the earlier user's held sync does not
    // act for the second user.
    library.holdSync = false;
    library.finishSync();
    ASSERT_TRUE(reaches(AppState::avatarCreation));
    EXPECT_EQ(log.count(QStringLiteral("✅ Avatar sync completed")), 1);
}

TEST_F(AppCoordinatorTest, SignOutInAvatarCreationLeadsToLoginNotQuit)
{
    LogCapture log;
    start();
    ASSERT_TRUE(waitUntil([&] { return windows.count(QStringLiteral("showLoginWindow")) == 1; }));
    signIn();
    ASSERT_TRUE(reaches(AppState::avatarCreation));
    // The delegate reports the avatars window closed while it closes all
    // windows at sign-out.
    struct ClosingWindows : RecordingWindowManager
    {
        AppCoordinator *machine = nullptr;
        void closeAllWindows() override
        {
            RecordingWindowManager::closeAllWindows();
            machine->handle(AppEvent::makeWindowClosed(WindowType::avatars));
        }
    } closing;
    // The substitute manager needs the coordinator so it can report the avatars window closing
    // from inside closeAllWindows.
    closing.machine = coordinator.get();
    coordinator->setWindowManager(&closing);
    awaitTask(coordinator->performLogout());
    // The avatars close that arrives during sign-out leads to the login window instead of
    // termination.
    ASSERT_TRUE(reaches(AppState::authentication));
    ASSERT_TRUE(waitUntil([&] { return closing.count(QStringLiteral("showLoginWindow")) == 1; }));
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ Avatar creation window closed after sign-out, not quitting")));
    EXPECT_EQ(terminations->count(), 0);
    // The fixture's windows are restored before closing goes out of scope, so the coordinator does
    // not point at a destroyed object in TearDown.
    coordinator->setWindowManager(&windows);
}

TEST_F(AppCoordinatorTest, ClosingAvatarCreationQuitsWithoutAnAvatarAndMovesOnWithOne)
{
    LogCapture log;
    start();
    ASSERT_TRUE(waitUntil([&] { return windows.count(QStringLiteral("showLoginWindow")) == 1; }));
    signIn();
    ASSERT_TRUE(reaches(AppState::avatarCreation));
    // Closing the avatar creator with no avatar requests termination.
    coordinator->handle(AppEvent::makeWindowClosed(WindowType::avatars));
    ASSERT_TRUE(waitUntil([&] { return terminations->count() == 1; }));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ Avatar creation window closed without creating avatar. Quitting app.")));

    // With a loaded avatar that the observer has not seen yet.
    library.blockSignals(true);
    library.setAvatars(1);
    library.blockSignals(false);
    coordinator->handle(AppEvent::makeWindowClosed(WindowType::avatars));
    ASSERT_TRUE(reaches(AppState::mainApp));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Loaded avatar exists, proceeding to main app")));
    // The earlier termination stays the only one.
    EXPECT_EQ(terminations->count(), 1);
}
