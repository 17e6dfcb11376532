// Starts a sound server of its own as a test does, says what it started
// ("<guard process id> <daemon process id> <folder>") and dies at once, as a crashing test would:
// PrivateSoundServerTest looks for what it leaves behind.

#include "PrivateSoundServer.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    PrivateSoundServer server;
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("%lld %lld %s\n", static_cast<long long>(server.guardId()), static_cast<long long>(server.daemonId()),
                qPrintable(server.folder()));
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 1;
}
