#pragma once

#include <QSettings>
#include <QString>

// Tells the very first launch under this account, the first launch of a new
// version and a regular launch apart, and records the launch. Its keys are
// global, never per user.
class FirstLaunch
{
public:
    enum class LaunchType { firstLaunchEver, newVersion, regularLaunch };

    // `defaults` must outlive the object.
    explicit FirstLaunch(QSettings &defaults, QString currentVersion = defaultVersion());

    LaunchType checkFirstLaunch();

    const QString hasLaunchedKey = QStringLiteral("hasLaunchedBefore");
    const QString lastVersionKey = QStringLiteral("lastLaunchedVersion");
    QSettings &defaults;
    const QString currentVersion;

    // The application's version, "0" when it has none.
    static QString defaultVersion();
};
