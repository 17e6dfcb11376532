/*
 * Registers the executable as the handler of the sign-in callback scheme. It writes a desktop
 * entry under the user's data folder, built with entry() at desktopFilePath(). Where the tools
 * exist, it then makes that entry the default handler with xdg-mime and refreshes the desktop
 * database.
 */
#include "UrlSchemeRegistration.h"

#include "core/Environment.h"

#include "platform/AppIdentity.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

QString UrlSchemeRegistration::desktopFilePath()
{
    // GenericDataLocation is the user's writable data folder, typically ~/.local/share on Linux;
    // the file is named after the application id, and xdg-mime later refers to it by that file
    // name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/")
        + AppIdentity::applicationId() + QStringLiteral(".desktop");
}

DesktopEntry UrlSchemeRegistration::entry(const QString &executable, const QString &scheme)
{
    DesktopEntry entry;
    entry.name = AppIdentity::applicationName();
    entry.comment = QStringLiteral("Your desktop companion");
    // %u lets the launcher pass the callback URL as the single argument.
    entry.exec = {executable, QStringLiteral("%u")};
    entry.mimeTypes = {QStringLiteral("x-scheme-handler/") + scheme};
    entry.extraLines = {QStringLiteral("Categories=Utility;")};
    return entry;
}

bool UrlSchemeRegistration::registerHandler(const QString &executable)
{
    const QString scheme = Environment::oauthCallbackScheme();
    const QString path = desktopFilePath();
    // Creates the applications folder when it is missing; without it the save would fail.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any earlier entry intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry(executable, scheme).text().toUtf8()) < 0 || !file.commit()) {
        Log::write(QStringLiteral("❌ UrlSchemeRegistration: Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    Log::write(QStringLiteral("✅ UrlSchemeRegistration: Wrote ") + path);

    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme;
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
        Log::write(QStringLiteral("⚠️ UrlSchemeRegistration: xdg-mime is not installed; %1 is not the default for %2")
                       .arg(QFileInfo(path).fileName(), mimeType));
        // A written entry counts as success even when it could not be made the default.
        return true;
    }
    const int status = QProcess::execute(QStringLiteral("xdg-mime"),
                                         {QStringLiteral("default"), QFileInfo(path).fileName(), mimeType});
    // QProcess::execute returns the exit code, or a negative value when xdg-mime could not start
    // or crashed; every nonzero result only gives a warning.
    if (status != 0) {
        Log::write(QStringLiteral("⚠️ UrlSchemeRegistration: xdg-mime could not make it the default for ") + mimeType);
        return true;
    }
    // Refreshing the desktop database is optional, and its result is not checked.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty())
        QProcess::execute(QStringLiteral("update-desktop-database"), {QFileInfo(path).absolutePath()});
    Log::write(QStringLiteral("✅ UrlSchemeRegistration: Handles ") + mimeType);
    return true;
}
