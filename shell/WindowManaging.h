#pragma once

// The window operations through which AppCoordinator drives the
// application's windows; AppDelegate implements them and reports closed
// windows back as AppEvent::windowClosed. Main thread only.
class WindowManaging
{
public:
    virtual ~WindowManaging() = default;

    virtual void showWelcomeWindow() = 0;
    virtual void showLoginWindow() = 0;
    // Also closes stray login windows.
    virtual void closeLoginWindow() = 0;
    // A new "Create Your Avatar" window with the avatar creator in it.
    virtual void showAvatarCreatorWindow() = 0;
    virtual void showDesktopAvatar() = 0;
    // A new synchronisation window.
    virtual void presentSyncWindow() = 0;
    // Shows the synchronisation on the status item instead of a window.
    virtual void showSyncIndicator() = 0;
    virtual void closeSyncWindow() = 0;
    virtual void closeDesktopAvatar() = 0;
    // Everything of the session but the login window.
    virtual void closeAllWindows() = 0;
};
