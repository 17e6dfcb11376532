/*
 * Covers start-up parts outside the delegate: first-launch detection from stored settings, the
 * autostart entry written for launch at login, quoting of desktop-entry arguments, the update feed
 * check and its parsing, and the command-line parser. Table tests loop over rows under
 * SCOPED_TRACE so a failure names its row. The parser test needs no fixture because parsing reads
 * only the list it is given.
 */
#include "ShellFixture.h"

#include "platform/Log.h"
#include "shell/DesktopEntry.h"
#include "shell/FirstLaunch.h"
#include "shell/LaunchAtLoginManager.h"
#include "shell/LaunchOptions.h"
#include "shell/UpdateManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace {
using LaunchTest = ShellTest;

// An unreadable or missing file gives an empty string, which simply fails the later contains
// checks.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

TEST_F(LaunchTest, FirstLaunchTable)
{
    struct Case
    {
        const char *name;
        QVariant hasLaunched; // invalid: absent
        QVariant lastVersion;
        FirstLaunch::LaunchType expected;
        const char *logLine;
    };
    // Without hasLaunchedBefore it is a first launch whatever the version; with the flag present,
    // even false, the stored version decides: "2.0" is regular, while any other version or none is
    // a new version.
    const Case cases[] = {
        {"nothing stored", {}, {}, FirstLaunch::LaunchType::firstLaunchEver, "✨ First launch ever detected!"},
        {"version without the flag", {}, QStringLiteral("0.9"), FirstLaunch::LaunchType::firstLaunchEver,
         "✨ First launch ever detected!"},
        {"flag false still counts", false, QStringLiteral("2.0"), FirstLaunch::LaunchType::regularLaunch, "✅ Regular launch"},
        {"older version", true, QStringLiteral("1.9"), FirstLaunch::LaunchType::newVersion, "📦 First launch for version 2.0"},
        {"newer version", true, QStringLiteral("3.0"), FirstLaunch::LaunchType::newVersion, "📦 First launch for version 2.0"},
        {"no version stored", true, {}, FirstLaunch::LaunchType::newVersion, "📦 First launch for version 2.0"},
        {"same version", true, QStringLiteral("2.0"), FirstLaunch::LaunchType::regularLaunch, "✅ Regular launch"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from cleared settings and writes only the keys it holds; an invalid
        // QVariant leaves the key absent.
        QSettings defaults;
        defaults.clear();
        if (c.hasLaunched.isValid())
            defaults.setValue(QStringLiteral("hasLaunchedBefore"), c.hasLaunched);
        if (c.lastVersion.isValid())
            defaults.setValue(QStringLiteral("lastLaunchedVersion"), c.lastVersion);
        LogCapture log;
        FirstLaunch launch(defaults, QStringLiteral("2.0"));
        EXPECT_EQ(launch.checkFirstLaunch(), c.expected);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine)));
        EXPECT_TRUE(log.contains(QStringLiteral("   currentVersion: 2.0")));
        EXPECT_TRUE(log.contains(QStringLiteral("   Bundle ID: app.murrowvane.Murrowvane")));
        // After the check the flag exists and the stored version becomes 2.0, except on a regular
        // launch, where it keeps the row's value.
        EXPECT_TRUE(defaults.contains(QStringLiteral("hasLaunchedBefore")));
        EXPECT_EQ(defaults.value(QStringLiteral("lastLaunchedVersion")).toString(),
                  c.expected == FirstLaunch::LaunchType::regularLaunch ? c.lastVersion.toString() : QStringLiteral("2.0"));
        // The next launch of the same version is a regular one.
        EXPECT_EQ(FirstLaunch(defaults, QStringLiteral("2.0")).checkFirstLaunch(), FirstLaunch::LaunchType::regularLaunch);
    }
}

TEST_F(LaunchTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry)
{
    // The entry must lie under XDG_CONFIG_HOME's autostart folder; it is removed first so that
    // each run starts disabled.
    const QString path = LaunchAtLoginManager::autostartPath();
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/")));
    QFile::remove(path);
    LogCapture log;
    LaunchAtLoginManager manager;
    EXPECT_FALSE(manager.isEnabled());

    manager.setEnabled(true);
    EXPECT_TRUE(manager.isEnabled());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Launch at login enabled")));
    EXPECT_TRUE(QSettings().value(QStringLiteral("launch_at_login")).toBool());
    const QString entry = readFile(path);
    EXPECT_TRUE(entry.contains(QStringLiteral("[Desktop Entry]\nType=Application")));
    // The Exec line holds the running binary's path, quoted as DesktopEntry::quoteArgument does
    // it.
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=") + DesktopEntry::quoteArgument(QCoreApplication::applicationFilePath())));

    // The same value again does nothing.
    log.clear();
    manager.setEnabled(true);
    // No log line at all shows that setting the same value again does nothing.
    EXPECT_EQ(log.lines().size(), 0);

    // An entry switched off elsewhere counts as off at the next check.
    QFile file(path);
    // Appending Hidden=true marks the entry as off; a new manager reads it so and also turns the
    // stored setting off.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    LaunchAtLoginManager later;
    EXPECT_FALSE(later.isEnabled());
    EXPECT_FALSE(QSettings().value(QStringLiteral("launch_at_login")).toBool());
    later.setEnabled(false);
    EXPECT_TRUE(QFileInfo::exists(path)); // unchanged: it already showed off

    // With the file already gone, disabling still logs success.
    QFile::remove(path);
    manager.setEnabled(false);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Launch at login disabled")));
}

TEST_F(LaunchTest, FailedRegistrationSpringsBack)
{
    const QString folder = QFileInfo(LaunchAtLoginManager::autostartPath()).absolutePath();
    // A plain file where the autostart folder should be makes writing the entry fail.
    QDir(folder).removeRecursively();
    QFile blocker(folder); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture log;
    LaunchAtLoginManager manager;
    manager.setEnabled(true);
    // The failed write leaves the manager reporting off and logs the failure.
    EXPECT_FALSE(manager.isEnabled());
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Failed to enable launch at login: ")));
    // The blocking file is removed so that the folder can be created again later.
    QFile::remove(folder);
}

TEST_F(LaunchTest, DesktopEntryQuotesTheCommand)
{
    // A plain path and a lone field code stay bare; a space or a percent sign forces double
    // quotes, with each % doubled.
    EXPECT_EQ(DesktopEntry::quoteArgument(QStringLiteral("/opt/murrowvane/bin/murrowvane")),
              QStringLiteral("/opt/murrowvane/bin/murrowvane"));
    EXPECT_EQ(DesktopEntry::quoteArgument(QStringLiteral("%u")), QStringLiteral("%u"));
    // Only the whole argument is a field code; "%u" and a line break is text.
    EXPECT_NE(DesktopEntry::quoteArgument(QStringLiteral("%u\n")), QStringLiteral("%u\n"));
    EXPECT_EQ(DesktopEntry::quoteArgument(QStringLiteral("/home/a b/100%/m")), QStringLiteral("\"/home/a b/100%%/m\""));
    // Inside quotes, $, " and ` each get two backslashes before them, so "/x/$HOME" becomes
    // "/x/\\$HOME" within the quoted result.
    EXPECT_EQ(DesktopEntry::quoteArgument(QStringLiteral("/x/$HOME\"`")), QStringLiteral("\"/x/\\\\$HOME\\\\\"\\\\`\""));
}

TEST_F(LaunchTest, UpdateCheckReadsTheFeed)
{
    UpdateManager &updates = UpdateManager::shared();
    // Against the default backend's feed the check finds the running version itself, so the result
    // is up to date with no automatic download.
    awaitTask(updates.check(true));
    EXPECT_EQ(updates.status(), UpdateManager::upToDate);
    EXPECT_EQ(updates.latestVersion(), UpdateManager::currentVersion());
    EXPECT_TRUE(updates.automaticallyChecksForUpdates());
    EXPECT_FALSE(updates.automaticallyDownloadsUpdates());

    // Versions compare part by part as numbers, so 1.10.0 is newer than 1.9.3, while 1.0 is not
    // newer than 1.0.0.
    EXPECT_TRUE(UpdateManager::isNewer(QStringLiteral("1.10.0"), QStringLiteral("1.9.3")));
    EXPECT_FALSE(UpdateManager::isNewer(QStringLiteral("1.0"), QStringLiteral("1.0.0")));
    const UpdateManager::Release release =
        UpdateManager::parseFeed(R"({"version":"9.1.0","page_url":"https://example.org/releases/9.1.0"})");
    EXPECT_EQ(release.version, QStringLiteral("9.1.0"));
    // parseFeed throws AppError for a file: page URL, a version that is not numeric, and text that
    // is not JSON.
    EXPECT_THROW(UpdateManager::parseFeed(R"({"version":"9.1.0","page_url":"file:///etc/passwd"})"), AppError);
    EXPECT_THROW(UpdateManager::parseFeed(R"({"version":"soon","page_url":"https://example.org"})"), AppError);
    EXPECT_THROW(UpdateManager::parseFeed("not json"), AppError);

    // A 500 on the feed path gives the failed status and a log line.
    backend.setFault(QStringLiteral("/updates/appcast.json=500"));
    LogCapture log;
    awaitTask(updates.check(true));
    EXPECT_EQ(updates.status(), UpdateManager::failed);
    EXPECT_TRUE(log.contains(QStringLiteral("❌ UpdateManager: Update check failed: ")));

    // A feed that offers a newer version: the update is offered with its page.
    TestBackend::Options options;
    options.updateVersion = QStringLiteral("99.1.0");
    TestBackend newer(options);
    // The app's state now points at the newer backend, so the check reads its feed.
    isolateAppState(newer.baseUrlText(), &secrets);
    // The spy is attached before the check so that its one presentRequested signal is caught.
    QSignalSpy presented(&updates, &UpdateManager::presentRequested);
    awaitTask(updates.check(false));
    EXPECT_EQ(updates.status(), UpdateManager::updateAvailable);
    EXPECT_EQ(updates.statusName(), QStringLiteral("updateAvailable"));
    EXPECT_EQ(updates.latestVersion(), QStringLiteral("99.1.0"));
    EXPECT_EQ(updates.releasePageURL(), newer.url(QStringLiteral("/updates/")));
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ UpdateManager: Version 99.1.0 is available: ")));
    EXPECT_EQ(presented.count(), 1); // an automatic check shows what it found
}

TEST(LaunchOptionsTest, CommandLineTable)
{
    const QStringList tools{QStringLiteral("animation-tester"), QStringLiteral("runtime-tester")};
    struct Case
    {
        const char *name;
        QStringList arguments;
        std::optional<QString> tool;
        QList<QUrl> urls;
        bool registerScheme;
        const char *errorStart; // empty: usable
    };
    const QUrl callback(QStringLiteral("murrowvane://auth/callback?code=1"));
    // A link may come before --tool and the same tool twice counts once; a second, different tool
    // is an error.
    const Case cases[] = {
        {"nothing", {}, std::nullopt, {}, false, ""},
        {"a tool", {"--tool", "runtime-tester"}, QStringLiteral("runtime-tester"), {}, false, ""},
        {"a tool with =", {"--tool=animation-tester"}, QStringLiteral("animation-tester"), {}, false, ""},
        {"the same tool twice", {"--tool", "runtime-tester", "--tool=runtime-tester"}, QStringLiteral("runtime-tester"),
         {}, false, ""},
        {"a tool and a link", {callback.toString(), "--tool", "runtime-tester"}, QStringLiteral("runtime-tester"),
         {callback}, false, ""},
        {"register the scheme", {"--register-url-scheme"}, std::nullopt, {}, true, ""},
        {"unknown tool", {"--tool", "emotion-editr"}, std::nullopt, {}, false,
         "There is no developer tool called \"emotion-editr\". The tools are: animation-tester, runtime-tester"},
        {"tool without a name", {"--tool"}, std::nullopt, {}, false, "--tool needs the name of a developer tool"},
        {"two tools", {"--tool", "runtime-tester", "--tool", "animation-tester"}, QStringLiteral("runtime-tester"), {},
         false, "--tool may be given once"},
        {"unknown option", {"--tools"}, std::nullopt, {}, false, "Unknown option --tools"},
        {"not a link", {"hello"}, std::nullopt, {}, false, "Not a link: hello"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LaunchOptions options = LaunchOptions::parse(c.arguments, tools);
        const QString expected = QString::fromUtf8(c.errorStart);
        // Only the first expected.size() characters are compared, so a row can give the start of a
        // longer message; the emptiness check then makes an empty start mean no error at all.
        EXPECT_EQ(options.error.left(expected.size()), expected);
        EXPECT_EQ(options.error.isEmpty(), expected.isEmpty());
        // The parsed fields are checked only when parsing succeeded.
        if (!options.error.isEmpty())
            continue;
        EXPECT_EQ(options.tool, c.tool);
        EXPECT_EQ(options.urls, c.urls);
        EXPECT_EQ(options.registerUrlScheme, c.registerScheme);
        EXPECT_FALSE(options.showHelp);
    }
    // -h counts anywhere in the list, but only as a whole argument, so --helpful does not.
    EXPECT_TRUE(LaunchOptions::asksForHelp({QStringLiteral("--tool"), QStringLiteral("x"), QStringLiteral("-h")}));
    EXPECT_FALSE(LaunchOptions::asksForHelp({QStringLiteral("--helpful")}));

    // Names are padded to one column two spaces past the longest name: "runtime-tester" has 14
    // characters and is followed by 2 spaces, so "dual" gets 12.
    const QString help = LaunchOptions::helpText({{QStringLiteral("runtime-tester"), QStringLiteral("Runs scripts")},
                                                  {QStringLiteral("dual"), QStringLiteral("Two avatars")}});
    EXPECT_TRUE(help.contains(QStringLiteral("  --tool NAME ")));
    EXPECT_TRUE(help.contains(QStringLiteral("\nDeveloper tools (--tool NAME):\n  runtime-tester  Runs scripts\n"
                                             "  dual            Two avatars\n")));
    // With no tools the section is left out.
    EXPECT_FALSE(LaunchOptions::helpText({}).contains(QStringLiteral("Developer tools")));
}
