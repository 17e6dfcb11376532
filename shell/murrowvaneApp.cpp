/*
 * Builds the long-lived objects from the environment's configuration, wires them together, and
 * tears them down in a set order.
 */
#include "murrowvaneApp.h"

#include "LaunchAtLoginManager.h"

#include "backend/ReadyPlayerMeAPI.h"
#include "core/Environment.h"
#include "library/AvatarService.h"
#include "platform/AnalyticsClient.h"
#include "platform/Log.h"

#include <QTimer>

namespace {
QUrl analyticsEndpoint()
{
    const QString endpoint = Environment::telemetryEndpointURL();
    // An unset endpoint gives an empty URL instead of failing the configuration.
    return endpoint.isEmpty() ? QUrl() : Environment::url(endpoint);
}
} // namespace

murrowvaneApp::murrowvaneApp()
    : appDelegate(std::make_unique<AppDelegate>())
    , m_firstLaunch(m_defaults)
{
    AnalyticsClient::shared().configure(Environment::telemetryAppID(), analyticsEndpoint());
    ReadyPlayerMeAPI api = ReadyPlayerMeAPI::fromEnvironment();
    AvatarService avatarService(Environment::apiBaseURL());
    webViewManager = std::make_unique<WebViewManager>(std::move(api), std::move(avatarService));
    m_library = std::make_unique<WebViewManagerLibrary>(webViewManager.get());
    authManager = std::make_unique<AuthManager>();

    // Only a first launch ever counts as true, and the coordinator receives that answer.
    const bool isFirstLaunch = m_firstLaunch.checkFirstLaunch() == FirstLaunch::LaunchType::firstLaunchEver;
    coordinator = std::make_unique<AppCoordinator>(authManager.get(), m_library.get(), isFirstLaunch);

    // The delegate gets non-owning pointers; this object keeps ownership of all of them.
    appDelegate->coordinator = coordinator.get();
    appDelegate->webViewManager = m_library.get();
    appDelegate->authManager = authManager.get();

    if (isFirstLaunch) {
        // Deferred to the event loop, so launch at login is enabled after construction has
        // finished, and only on the first launch ever.
        QTimer::singleShot(0, [] {
            LaunchAtLoginManager manager;
            manager.setEnabled(true);
        });
    }
    Log::write(QStringLiteral("🚀 murrowvaneApp initialized - isFirstLaunch: ")
               + (isFirstLaunch ? QStringLiteral("true") : QStringLiteral("false")));
}

murrowvaneApp::~murrowvaneApp()
{
    // The delegate's windows and views go before the objects they show.
    appDelegate.reset();
    // The remaining members then go in reverse declaration order, so m_library is destroyed before
    // webViewManager.
    coordinator.reset();
}
