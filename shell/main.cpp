#include "AppDelegate.h"
#include "InstanceChannel.h"
#include "LaunchOptions.h"
#include "UrlSchemeRegistration.h"
#include "murrowvaneApp.h"

#include "core/Environment.h"
#include "devtools/DevToolRegistry.h"
#include "library/WebEngineSupport.h"
#include "platform/AppIdentity.h"
#include "platform/Log.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// The desktop avatar's see-through, click-through window needs X11: under a
// Wayland session the application runs through XWayland, unless the user
// chose a platform. Asked for on the command line rather than in the
// environment, which the programs started from here would inherit. A
// "-platform" of the user's comes later and still wins.
std::vector<char *> preferX11(int argc, char *argv[])
{
    static char option[] = "-platform";
    static char x11[] = "xcb";
    std::vector<char *> arguments(argv, argv + argc);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        arguments.insert(arguments.begin() + std::min(argc, 1), {option, x11});
    arguments.push_back(nullptr);
    return arguments;
}

QString helpText()
{
    QList<std::pair<QString, QString>> tools;
    for (const DevToolRegistry::Entry &entry : DevToolRegistry::tools())
        tools.append({entry.name, entry.summary});
    return LaunchOptions::helpText(tools);
}
} // namespace

int main(int argc, char *argv[])
{
    // Help needs no display: answered before anything is made.
    QStringList rawArguments;
    for (int i = 1; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    if (LaunchOptions::asksForHelp(rawArguments)) {
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }

    std::vector<char *> arguments = preferX11(argc, argv);
    int argumentCount = int(arguments.size()) - 1;
    prepareGraphics();
    WebEngineSupport::initialize();
    QApplication application(argumentCount, arguments.data());
    AppIdentity::apply();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setDesktopFileName(AppIdentity::applicationId());

    const LaunchOptions options = LaunchOptions::parse(QApplication::arguments().mid(1), DevToolRegistry::names());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "murrowvane: %s\nTry murrowvane --help.\n", qPrintable(options.error));
        return 2;
    }
    if (options.registerUrlScheme)
        return UrlSchemeRegistration::registerHandler(QApplication::applicationFilePath()) ? 0 : 1;

    // A later start hands its URLs (the sign-in callback) to the running one.
    // A tool opens in an instance of its own: the running one keeps its windows.
    const QList<QUrl> urls = options.urls;
    InstanceChannel instance;
    if (options.tool && instance.hasRunningInstance()) {
        std::fprintf(stderr, "murrowvane: Murrowvane is already running; quit it to open the %s tool.\n",
                     qPrintable(*options.tool));
        return 1;
    }
    if (!options.tool && instance.sendToRunningInstance(urls)) {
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

    std::unique_ptr<DevTool> tool;
    QTimer::singleShot(0, delegate, [delegate, urls, &options, &tool, &app] {
        delegate->applicationDidFinishLaunching();
        if (!urls.isEmpty())
            delegate->handleIncomingURLs(urls);
        if (options.tool) {
            tool = DevToolRegistry::make(*options.tool, {&delegate->engine(), app->webViewManager.get()});
            if (tool) {
                Log::write(QStringLiteral("🛠 Opening the developer tool ") + *options.tool);
                tool->showWindow();
            }
        }
    });
    const int status = QApplication::exec();
    tool.reset();
    app.reset();
    return status;
}
