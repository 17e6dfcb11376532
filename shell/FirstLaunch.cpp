/*
 * Classifies this launch by comparing the stored launched flag and the last stored version with
 * the running version, and logs what it finds. On a first or new-version launch it writes the flag
 * and the version back and syncs at once; a regular launch writes nothing.
 */
#include "FirstLaunch.h"

#include "platform/AppIdentity.h"
#include "platform/Log.h"

FirstLaunch::FirstLaunch(QSettings &defaults, QString currentVersion)
    : defaults(defaults)
    , currentVersion(std::move(currentVersion))
{
}

QString FirstLaunch::defaultVersion()
{
    // An empty application version becomes "0", so the default version is never empty.
    const QString version = AppIdentity::version();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

FirstLaunch::LaunchType FirstLaunch::checkFirstLaunch()
{
    const bool hasLaunchedObject = defaults.contains(hasLaunchedKey);
    const QVariant storedVersion = defaults.value(lastVersionKey);
    // A stored value that cannot be read as a string counts as having no version, which makes the
    // launch a new-version one.
    const bool hasLastVersion = storedVersion.isValid() && storedVersion.canConvert<QString>();
    const QString lastVersion = storedVersion.toString();
    const QString bundleId = AppIdentity::applicationId();

    Log::write(QStringLiteral("🔍 FirstLaunch check:"));
    Log::write(QStringLiteral("   hasLaunchedObject: ") + (hasLaunchedObject ? QStringLiteral("exists") : QStringLiteral("nil")));
    Log::write(QStringLiteral("   lastVersion: ") + (hasLastVersion ? lastVersion : QStringLiteral("nil")));
    Log::write(QStringLiteral("   currentVersion: ") + currentVersion);
    Log::write(QStringLiteral("   Bundle ID: ") + (bundleId.isEmpty() ? QStringLiteral("unknown") : bundleId));

    if (!hasLaunchedObject) {
        Log::write(QStringLiteral("✨ First launch ever detected!"));
        // The version is recorded on the very first launch too, so the next start with the same
        // version is regular and not new-version.
        defaults.setValue(hasLaunchedKey, true);
        defaults.setValue(lastVersionKey, currentVersion);
        // sync writes the keys to storage at once, instead of leaving it to QSettings' later
        // flush.
        defaults.sync();
        return LaunchType::firstLaunchEver;
    }
    // Any difference counts, a downgrade included: stored "2.0" against current "1.9" returns
    // newVersion.
    if (!hasLastVersion || lastVersion != currentVersion) {
        Log::write(QStringLiteral("📦 First launch for version ") + currentVersion);
        defaults.setValue(lastVersionKey, currentVersion);
        defaults.sync();
        return LaunchType::newVersion;
    }
    Log::write(QStringLiteral("✅ Regular launch"));
    return LaunchType::regularLaunch;
}
