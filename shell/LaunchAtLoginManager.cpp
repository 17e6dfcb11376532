/*
 * Keeps a launch-at-login switch in step with an XDG autostart desktop file. The file's presence
 * and flags are the system's record, and a QSettings value mirrors the last known choice. The
 * constructor loads the stored value and then calls checkStatus, which corrects both isEnabled and
 * the stored value from the file. setEnabled writes or deletes the file and publishes the new
 * state only when that succeeds. Failures are thrown as AppError inside this class and caught in
 * setEnabled.
 */
#include "LaunchAtLoginManager.h"

#include "DesktopEntry.h"

#include "platform/AppError.h"
#include "platform/AppIdentity.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

LaunchAtLoginManager::LaunchAtLoginManager(QObject *parent)
    : QObject(parent)
{
    m_isEnabled = m_defaults.value(key, false).toBool();
    checkStatus();
}

QString LaunchAtLoginManager::autostartPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + AppIdentity::applicationId() + QStringLiteral(".desktop");
}

bool LaunchAtLoginManager::isRegistered()
{
    QFile file(autostartPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Only lines inside the [Desktop Entry] group count; keys in any other group are ignored.
    bool inEntry = false;
    bool hasExec = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        // Either switch-off flag makes the entry not count, even when it has an Exec line; the
        // lines are compared whole after trimming.
        if (line == QLatin1String("Hidden=true") || line == QLatin1String("X-GNOME-Autostart-enabled=false"))
            return false;
        // An Exec key needs a non-empty value to count.
        if (line.startsWith(QLatin1String("Exec=")) && line.size() > 5)
            hasExec = true;
    }
    return hasExec;
}

void LaunchAtLoginManager::publish(bool enabled)
{
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged();
}

void LaunchAtLoginManager::checkStatus()
{
    const bool registered = isRegistered();
    // The stored value is rewritten only when the file disagrees with isEnabled.
    if (registered == m_isEnabled)
        return;
    publish(registered);
    m_defaults.setValue(key, registered);
}

void LaunchAtLoginManager::registerEntry()
{
    const QString path = autostartPath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw AppError(QStringLiteral("Cannot create the folder ") + QFileInfo(path).absolutePath());
    DesktopEntry entry;
    entry.name = AppIdentity::applicationName();
    entry.comment = QStringLiteral("Your desktop companion");
    entry.exec = {QCoreApplication::applicationFilePath()};
    entry.extraLines = {QStringLiteral("X-GNOME-Autostart-enabled=true")};
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves any
    // earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.text().toUtf8()) < 0 || !file.commit())
        throw AppError(file.errorString());
}

void LaunchAtLoginManager::unregisterEntry()
{
    QFile file(autostartPath());
    if (file.exists() && !file.remove())
        throw AppError(file.errorString());
}

void LaunchAtLoginManager::setEnabled(bool enabled)
{
    // The comparison is with isEnabled, not the file, so a change made to the file from outside is
    // seen only after checkStatus.
    if (enabled == m_isEnabled)
        return;
    try {
        if (enabled)
            registerEntry();
        else
            unregisterEntry();
    } catch (const AppError &error) {
        Log::write(QStringLiteral("❌ Failed to %1 launch at login: %2")
                       .arg(enabled ? QStringLiteral("enable") : QStringLiteral("disable"), error.description()));
        // The choice before the attempt; a bound switch springs back to it.
        publish(m_defaults.value(key, false).toBool());
        return;
    }
    publish(enabled);
    m_defaults.setValue(key, enabled);
    Log::write(QStringLiteral("✅ Launch at login ") + (enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
}
