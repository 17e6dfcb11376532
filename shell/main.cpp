#include "AppDelegate.h"
#include "InstanceChannel.h"
#include "UrlSchemeRegistration.h"
#include "murrowvaneApp.h"

#include "core/Environment.h"
#include "library/WebEngineSupport.h"
#include "platform/AppIdentity.h"
#include "platform/Log.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

namespace {
// The scene layer draws with OpenGL 3.3 core into windows with alpha.
void prepareGraphics()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}
} // namespace

int main(int argc, char *argv[])
{
    prepareGraphics();
    WebEngineSupport::initialize();
    QApplication application(argc, argv);
    AppIdentity::apply();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setDesktopFileName(AppIdentity::applicationId());

    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.contains(QStringLiteral("--register-url-scheme")))
        return UrlSchemeRegistration::registerHandler(QApplication::applicationFilePath()) ? 0 : 1;

    // A later start hands its URLs (the sign-in callback) to the running one.
    const QList<QUrl> urls = InstanceChannel::urlsFromArguments(arguments);
    InstanceChannel instance;
    if (instance.sendToRunningInstance(urls)) {
        Log::write(QStringLiteral("ℹ️ Murrowvane is already running; handed over %1 URL(s)").arg(urls.size()));
        return 0;
    }
    instance.listen();

    std::unique_ptr<murrowvaneApp> app;
    try {
        app = std::make_unique<murrowvaneApp>();
    } catch (const EnvironmentError &error) {
        Log::write(QStringLiteral("❌ Fatal configuration error: ") + error.description());
        return 1;
    }
    AppDelegate *delegate = app->appDelegate.get();
    QObject::connect(delegate, &AppDelegate::terminationRequested, &application, &QCoreApplication::quit);
    QObject::connect(app->coordinator.get(), &AppCoordinator::terminationRequested, &application,
                     [delegate] { delegate->quitApp(); });
    QObject::connect(&instance, &InstanceChannel::urlsReceived, delegate, &AppDelegate::handleLaterStart);

    QTimer::singleShot(0, delegate, [delegate, urls] {
        delegate->applicationDidFinishLaunching();
        if (!urls.isEmpty())
            delegate->handleIncomingURLs(urls);
    });
    const int status = QApplication::exec();
    app.reset();
    return status;
}
