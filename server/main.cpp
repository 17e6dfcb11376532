/*
 * Runs the backend as a standalone process. It parses the command line into ServerOptions, starts
 * a BackendServer and serves from the Qt event loop until the application quits. The exit code is
 * 0 after --help, 2 for bad arguments, 1 when the server fails to start, and otherwise what exec
 * returns.
 */
#include "BackendServer.h"

#include "platform/AppIdentity.h"
#include "platform/Log.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("murrowvane-server"));
    QCoreApplication::setApplicationVersion(AppIdentity::version());

    // The first argument is the program's own name, so it is dropped before parsing.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(ServerOptions::usage().toUtf8().constData(), stdout);
        return 0;
    }
    QString error;
    const auto options = ServerOptions::fromArguments(arguments, &error);
    if (!options) {
        Log::write(QStringLiteral("❌ Server: %1").arg(error));
        std::fputs(ServerOptions::usage().toUtf8().constData(), stderr);
        return 2;
    }

    try {
        // The server lives in this scope, so it runs for as long as exec() does and is destroyed
        // when the loop ends.
        BackendServer server(*options);
        server.start();
        const QString url = server.baseUrl().toString();
        // The address alone on standard output, for whoever started us with --port 0.
        std::printf("%s\n", url.toUtf8().constData());
        std::fflush(stdout);
        Log::write(QStringLiteral("🚀 Server: listening on %1 (data in %2)").arg(url, server.dataPath()));
        if (!options->listenAddress.isLoopback())
            Log::write(QStringLiteral("⚠️ Server: listening beyond this machine on %1")
                           .arg(options->listenAddress.toString()));
        return QCoreApplication::exec();
    } catch (const std::exception &failure) {
        Log::write(QStringLiteral("❌ Server: %1").arg(QString::fromUtf8(failure.what())));
        return 1;
    }
}
