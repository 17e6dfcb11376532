#pragma once

#include "AppCoordinator.h"
#include "AppDelegate.h"
#include "FirstLaunch.h"
#include "WebViewManagerLibrary.h"

#include "backend/AuthManager.h"
#include "library/WebViewManager.h"

#include <QSettings>

#include <memory>

// The application object: the one place where the long-lived objects of
// the program are made and wired together, in this order: the delegate,
// the first-launch detector, analytics, the avatar service and backend
// avatar clients, the avatar library, the session, the first-launch check,
// the coordinator. It shows no window of its own; the delegate and the
// coordinator drive everything the user sees. Made once, on the main
// thread, before the event loop starts.
class murrowvaneApp
{
public:
    // Throws EnvironmentError when the configuration lacks a required key.
    murrowvaneApp();
    ~murrowvaneApp();
    murrowvaneApp(const murrowvaneApp &) = delete;
    murrowvaneApp &operator=(const murrowvaneApp &) = delete;

    // Fields in the order of construction.
    std::unique_ptr<AppDelegate> appDelegate;
    std::unique_ptr<WebViewManager> webViewManager;
    std::unique_ptr<AuthManager> authManager;
    std::unique_ptr<AppCoordinator> coordinator;

private:
    QSettings m_defaults;
    FirstLaunch m_firstLaunch;
    std::unique_ptr<WebViewManagerLibrary> m_library;
};
