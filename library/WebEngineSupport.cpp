/*
 * Performs Qt WebEngine's one-time start-up and records that it ran in a file-local flag, which
 * isAvailable reports.
 */
#include "WebEngineSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

namespace {
bool initialized = false;

void appendChromiumFlags(const QByteArray &flags)
{
    QByteArray current = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Flags already present as text are not added twice; otherwise they are joined with a space,
    // e.g. "--foo" becomes "--foo --disable-background-networking ...".
    if (!current.contains(flags)) {
        if (!current.isEmpty())
            current += ' ';
        current += flags;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", current);
    }
}
} // namespace

void WebEngineSupport::initialize()
{
    // Repeat calls return at once, so the flags are appended and the engine initialised only once.
    if (initialized)
        return;
    initialized = true;
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    appendChromiumFlags("--disable-background-networking --disable-component-update --disable-sync --no-first-run");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
}

bool WebEngineSupport::isAvailable()
{
    return initialized;
}
