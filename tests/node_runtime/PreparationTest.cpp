/*
 * Drives whole preparation runs of the runtime manager on the fixture's scratch machine, checking
 * the state kinds each stream reports, the error that ends it, the log lines and what stays on
 * disk. A run either accepts a system node, reuses an executable private node, or downloads a
 * release archive from the loopback server. In the download case it checks the archive's SHA-256
 * against the digests makeManager configured, unpacks it and installs one node binary. The lists
 * below are the expected sequences; a failing run reports only a prefix of the download sequence,
 * cut at the step where it stopped.
 */
#include "NodeRuntimeFixture.h"

#include "node_runtime/NodeManagerError.h"
#include "platform/HttpSession.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <functional>

using Kind = NodeRuntimePreparationState::Kind;
using PreparationTest = NodeRuntimeFixture;

namespace {
// Full sequence of a run that finds no usable node anywhere and installs from the archive; index 4
// is downloading, 5 downloadFinished and 7 bundledReady, which the first test reads by position.
const QList<Kind> downloadRoad{Kind::checkingSystemNode, Kind::systemNodeNotFound, Kind::checkingBundledNode,
                               Kind::bundledNodeNotFound, Kind::downloading,       Kind::downloadFinished,
                               Kind::extracting,         Kind::bundledReady};
// Sequence when the node already in the private bin folder is executable and new enough, so
// nothing is fetched.
const QList<Kind> reuseRoad{Kind::checkingSystemNode, Kind::systemNodeNotFound, Kind::checkingBundledNode,
                            Kind::bundledNodeFound, Kind::bundledReady};
// The first five kinds, ending at downloading: a run that fails while fetching reports nothing
// after that state.
const QList<Kind> failedDownload = downloadRoad.mid(0, 5);
// The first seven kinds, ending at extracting: a run whose archive cannot be unpacked, or whose
// unpacked node is refused, stops here without bundledReady.
const QList<Kind> failedExtraction = downloadRoad.mid(0, 7);

// Names of the node-tmp-* unpack folders still in the app folder; an empty list after a run shows
// the unpacked tree was removed.
QStringList leftovers(const QString &appFolder)
{
    return QDir(appFolder).entryList({"node-tmp-*"}, QDir::Dirs);
}
} // namespace

TEST_F(PreparationTest, WithoutAnyNodeItDownloadsInstallsAndThenReusesThePrivateCopy)
{
    // Serving before makeManager matters: makeManager configures the digests of what is served at
    // that moment, so the archive downloaded here matches.
    serveRelease();
    const auto manager = makeManager();

    const StreamReading first = readToEnd(manager->preparationStates());
    ASSERT_EQ(first.errorText(), "");
    EXPECT_EQ(first.kinds(), downloadRoad);
    const QString node = binFolder() + "/node";
    const NodeRuntime installed{node, "v24.11.1", NodeRuntime::Kind::bundled};
    EXPECT_EQ(first.lastRuntime(), installed);
    EXPECT_EQ(first.states[4].description(), "Downloading Node.js from " + m_server.url(x64Archive).toString());
    EXPECT_EQ(first.states[5].description(), "Download finished: " + binFolder() + "/node.tar.gz");
    EXPECT_EQ(first.states[7].description(), "Bundled Node.js ready: v24.11.1 at " + node);
    // One request for the whole run: the archive is fetched once.
    EXPECT_EQ(m_server.requests(), 1);

    // Installed with mode 0755; the archive and the unpacked tree are gone.
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    // 0x7077 keeps the owner, group and other bits of Qt's permission flags and drops the separate
    // user bits; 0x7055 is owner read-write-execute with group and other read-execute, that is
    // mode 0755.
    EXPECT_EQ(QFile::permissions(node) & ownerGroupOther, QFileDevice::Permissions(0x7055));
    EXPECT_FALSE(QFileInfo::exists(binFolder() + "/node.tar.gz"));
    EXPECT_EQ(leftovers(appFolder()), QStringList());
    EXPECT_TRUE(m_log.contains(QtInfoMsg, "Downloading Node.js tarball for fallback from "
                                              + m_server.url(x64Archive).toString()));
    EXPECT_TRUE(m_log.contains(QtInfoMsg, "Bundled Node.js installed at " + node + " (version: v24.11.1)"));

    // A second run on the same manager finds the installed node and ends without a further
    // request, so the counter stays at 1.
    const StreamReading second = readToEnd(manager->preparationStates());
    EXPECT_EQ(second.kinds(), reuseRoad);
    EXPECT_EQ(second.lastRuntime(), installed);
    EXPECT_EQ(m_server.requests(), 1);
    EXPECT_TRUE(m_log.contains(QtInfoMsg, "Using existing bundled Node.js at " + node + " (v24.11.1)"));
}

TEST_F(PreparationTest, AcceptedSystemNodeEndsTheRunWithoutTouchingThePrivateFolder)
{
    // v20.5.0 is above the 18.0.0 minimum makeManager sets by default, and writeFakeNode reports
    // the application's own architecture by default, so this node is accepted.
    const QString node = writeFakeNode(path("sysbin"), "v20.5.0");
    addToPath(path("sysbin"));
    const StreamReading reading = readToEnd(makeManager()->preparationStates());
    EXPECT_EQ(reading.kinds(),
              (QList<Kind>{Kind::checkingSystemNode, Kind::systemNodeFound, Kind::systemNodeAccepted}));
    EXPECT_EQ(reading.states[1].description(), "System Node.js found at " + node + " (version: v20.5.0)");
    EXPECT_EQ(reading.lastRuntime(), (NodeRuntime{node, "v20.5.0", NodeRuntime::Kind::system}));
    // An accepted system node ends the run before the private folder is looked at, so the app
    // folder is never created.
    EXPECT_FALSE(QFileInfo::exists(appFolder()));
    EXPECT_TRUE(m_log.contains(QtInfoMsg, "Using system Node.js at " + node + " (v20.5.0)"));
}

TEST_F(PreparationTest, UnsuitableSystemNodeFallsBackToThePrivateCopy)
{
    serveRelease();
    // v16.20.2 is below the 18.0.0 minimum, so the run goes on exactly as if no system node
    // existed.
    writeFakeNode(path("sysbin"), "v16.20.2");
    addToPath(path("sysbin"));
    const StreamReading reading = readToEnd(makeManager()->preparationStates());
    EXPECT_EQ(reading.kinds(), downloadRoad);
    EXPECT_TRUE(m_log.contains(QtInfoMsg, "System Node.js not available or below required version"));
    // Never reported: a rejected system Node.js shows as not found.
    EXPECT_FALSE(reading.kinds().contains(Kind::systemNodeRejected));
}

TEST_F(PreparationTest, FailingSystemProbeEndsTheRun)
{
    serveRelease();
    // A node that exits 1 and writes only to standard error is a failing probe, not a missing
    // node; the error text carries that standard error, trailing newline included.
    writeScript(path("sysbin/node"), "echo 'GLIBC too old' >&2; exit 1\n");
    addToPath(path("sysbin"));
    const StreamReading reading = readToEnd(makeManager()->preparationStates());
    EXPECT_EQ(reading.kinds(), QList<Kind>{Kind::checkingSystemNode});
    EXPECT_EQ(reading.errorText(), "Invalid version output: GLIBC too old\n");
    // The run ended at checkingSystemNode, so the private copy was never fetched even though a
    // good archive was served.
    EXPECT_EQ(m_server.requests(), 0);
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "Failed to prepare Node runtime: Invalid version output: GLIBC too old\n"));
}

TEST_F(PreparationTest, DownloadFailures)
{
    // No archive is served here, so the first run meets a 404; the config is copied to try other
    // addresses with fresh managers.
    const auto manager = makeManager();
    NodeRuntimeManager::Config config = manager->config();

    // 404
    const StreamReading missing = readToEnd(manager->preparationStates());
    EXPECT_EQ(missing.kinds(), failedDownload);
    EXPECT_EQ(missing.errorText(), "Failed to download Node.js from " + m_server.url(x64Archive).toString());
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "Failed to prepare Node runtime: Failed to download Node.js from "
                                                  + m_server.url(x64Archive).toString()));

    // An address that gives no HTTP answer, and plain http from another
    // machine: refused before any request.
    for (const QUrl &url : {QUrl("file://" + path("node.tar.gz")), QUrl("ftp://127.0.0.1/node.tar.gz"),
                            QUrl("http://nodejs.example/dist/node.tar.gz")}) {
        // Each refused address still reports downloading before failing, and the error names the
        // address as given; only the remote http one is checked in the log for the https rule.
        config.x86_64TarballURL = config.arm64TarballURL = url;
        const StreamReading reading = readToEnd(NodeRuntimeManager::create(config)->preparationStates());
        EXPECT_EQ(reading.kinds(), failedDownload);
        EXPECT_EQ(reading.errorText(), "Failed to download Node.js from " + url.toString());
    }
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "Refusing to download Node.js from http://nodejs.example/dist/node.tar.gz: "
                                              "only https addresses are allowed"));

    // Nobody listening: the transport's own error.
    QTcpServer probe;
    // Port 0 picks a free port; closing the server right after leaves that port with nobody
    // listening, so the connection is refused.
    probe.listen(QHostAddress::LocalHost, 0);
    config.x86_64TarballURL = config.arm64TarballURL =
        QUrl(QStringLiteral("http://127.0.0.1:%1/node.tar.gz").arg(probe.serverPort()));
    probe.close();
    const StreamReading refused = readToEnd(NodeRuntimeManager::create(config)->preparationStates());
    EXPECT_EQ(refused.kinds(), failedDownload);
    // Rethrowing the stored exception checks its type: a refused connection must surface as
    // TransportError, and anything else is reported with its text.
    try {
        std::rethrow_exception(refused.error);
    } catch (const TransportError &) {
    } catch (...) {
        ADD_FAILURE() << refused.errorText().toStdString();
    }
    // No partial archive is left in the bin folder after a failed transfer.
    EXPECT_FALSE(QFileInfo::exists(binFolder() + "/node.tar.gz"));
}

TEST_F(PreparationTest, ArchiveWithoutARegularExecutableNode)
{
    // A folder named node, a link named node and a node that may not run.
    const QString stage = path("stage");
    QDir().mkpath(stage + "/pkg/a/node");
    QDir().mkpath(stage + "/pkg/b");
    // The link points at a runnable fake node outside the stage, so only a check of the entry's
    // own type, not of what it leads to, passes it over.
    QFile::link(writeFakeNode(path("elsewhere"), "v24.0.0"), stage + "/pkg/b/node");
    // Owner-read only: a regular file with no execute bit, the third kind of node that must not be
    // chosen.
    QFile::setPermissions(writeFakeNode(stage + "/pkg/c", "v24.0.0"), QFileDevice::ReadOwner);
    // makeManager is called below, after both names serve this stage, so the archive is trusted
    // and the failure can only come from the search for the binary.
    m_server.serve(x64Archive, archiveOf(stage));
    m_server.serve(arm64Archive, archiveOf(stage));

    const StreamReading reading = readToEnd(makeManager()->preparationStates());
    EXPECT_EQ(reading.kinds(), failedExtraction);
    EXPECT_EQ(reading.errorText(), "Node binary not found in archive: " + binFolder() + "/node.tar.gz");
    EXPECT_FALSE(QFileInfo::exists(binFolder() + "/node"));
    // Kept for a look: the archive and what was unpacked.
    EXPECT_TRUE(QFileInfo::exists(binFolder() + "/node.tar.gz"));
    // Exactly one node-tmp-* folder remains: the unpacked tree of this failed run.
    EXPECT_EQ(leftovers(appFolder()).size(), 1);
}

TEST_F(PreparationTest, ABinNodeIsInstalledElseTheFirstRegularNodeInNameOrder)
{
    // One archive layout per case: a name for the trace, a function that builds the staged tree,
    // and the version the installed node must report.
    struct Case
    {
        const char *name;
        std::function<void(const QString &stage)> layout;
        QString version;
    };
    const QList<Case> cases = {
        {"a node in a bin folder before one earlier in name order",
         [&](const QString &stage) {
             // pkg/a comes before pkg/z in name order, yet the node inside a bin folder wins, so
             // the expected version is v24.1.0.
             writeFakeNode(stage + "/pkg/a", "v30.0.0");
             writeFakeNode(stage + "/pkg/z/bin", "v24.1.0");
         },
         "v24.1.0"},
        {"without one in a bin folder, the first in name order",
         [&](const QString &stage) {
             QDir().mkpath(stage + "/pkg/a/node"); // a folder: passed over
             QDir().mkpath(stage + "/pkg/b");
             QFile::link(writeFakeNode(path("elsewhere"), "v30.0.0"), stage + "/pkg/b/node");
             // c is the first name holding a regular executable, after a folder at a and a link at
             // b, so v24.2.0 is chosen over d's v24.3.0.
             writeFakeNode(stage + "/pkg/c", "v24.2.0");
             writeFakeNode(stage + "/pkg/d", "v24.3.0");
         },
         "v24.2.0"},
        {"a folder, a link and a node that may not run in bin folders are passed over",
         [&](const QString &stage) {
             QDir().mkpath(stage + "/a/bin/node");
             QDir().mkpath(stage + "/b/bin");
             QFile::link(writeFakeNode(path("elsewhere"), "v30.0.0"), stage + "/b/bin/node");
             // Every bin-folder candidate is unusable here, so the rule falls back to name order
             // among the rest and picks d/node with v24.4.0.
             QFile::setPermissions(writeFakeNode(stage + "/c/bin", "v30.0.0"), QFileDevice::ReadOwner);
             writeFakeNode(stage + "/d", "v24.4.0");
         },
         "v24.4.0"},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases.at(i);
        SCOPED_TRACE(c.name);
        // Removing the app folder makes each case download anew instead of reusing the node the
        // previous case installed.
        QDir(appFolder()).removeRecursively();
        const QString stage = path(QStringLiteral("stage-%1").arg(i));
        c.layout(stage);
        m_server.serve(x64Archive, archiveOf(stage));
        m_server.serve(arm64Archive, archiveOf(stage));

        // A new manager per case trusts the digest of the archive just served for that case.
        const StreamReading reading = readToEnd(makeManager()->preparationStates());
        EXPECT_EQ(reading.errorText(), "");
        ASSERT_TRUE(reading.lastRuntime());
        EXPECT_EQ(reading.lastRuntime()->version, c.version);
        // The installed node is a file of its own, never a link, even when the archive holds links
        // named node.
        EXPECT_FALSE(QFileInfo(binFolder() + "/node").isSymLink());
    }
}

// A SHELL that names nothing that can run is a lookup that found nothing:
// the run goes on to the private copy.
TEST_F(PreparationTest, ALoginShellThatCannotStartFallsBackToThePrivateCopy)
{
    serveRelease();
    const auto manager = makeManager();
    // The first run installs the private copy, so the later runs, whatever SHELL holds, can only
    // end by reusing it.
    ASSERT_EQ(readToEnd(manager->preparationStates()).kinds(), downloadRoad);

    QDir().mkpath(path("shell/folder"));
    // Readable and writable by the owner but not executable, so this shell cannot be started
    // although the script exists.
    QFile::setPermissions(writeScript(path("shell/not-executable"), "echo /usr/bin/node\n"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QString &shell : {path("shell/missing"), path("shell/not-executable"), path("shell/folder")}) {
        SCOPED_TRACE(shell.toStdString());
        // SHELL is read on each run, so changing the environment between runs on one manager takes
        // effect; each bad value is logged as a start failure and the run still reuses the private
        // node.
        qputenv("SHELL", shell.toLocal8Bit());
        const StreamReading reading = readToEnd(manager->preparationStates());
        EXPECT_EQ(reading.errorText(), "");
        EXPECT_EQ(reading.kinds(), reuseRoad);
        EXPECT_TRUE(m_log.containsStart(QtInfoMsg, "Could not start " + shell + ": "));
    }
    // Still the single request of the first run: no start failure leads to a download.
    EXPECT_EQ(m_server.requests(), 1);
}

TEST_F(PreparationTest, DamagedOrEscapingArchivesAreRefusedBeforeAnythingLeavesTheFolder)
{
    const QString outside = path("outside");
    QDir().mkpath(outside);
    writeScript(path("stage/payload"), "echo escaped\n");

    // A member with "..", an absolute member, and a link out of the folder
    // with a file written through it.
    QDir().mkpath(path("deep/er"));
    QFile::copy(path("stage/payload"), path("deep/escape"));
    // -P keeps the leading .. and the leading slash that tar otherwise strips, so the members are
    // stored exactly as named.
    const QByteArray dotDot = archiveOf(path("deep/er"), {"../escape"}, {"-P"});
    const QByteArray absolute = archiveOf(path("stage"), {path("stage/payload")}, {"-P"});
    QDir().mkpath(path("linkstage"));
    // The first member is a link to the outside folder; the second, appended with -r, is a file
    // under that link's name, which would land in outside if the link were followed.
    QFile::link(outside, path("linkstage/link"));
    writeScript(path("throughstage/link/payload"), "echo escaped\n");
    const QString linkTar = path("archives/link.tar");
    QProcess tar;
    tar.start("/usr/bin/tar", {"-cf", linkTar, "-C", path("linkstage"), "link"});
    tar.waitForFinished();
    tar.start("/usr/bin/tar", {"-rf", linkTar, "-C", path("throughstage"), "link/payload"});
    tar.waitForFinished();
    // The plain tar is compressed by the gzip at tools/gzip to standard output, which becomes the
    // archive bytes.
    tar.start(path("tools/gzip"), {"-c", linkTar});
    tar.waitForFinished();
    const QByteArray through = tar.readAllStandardOutput();

    const struct
    {
        const char *name;
        QByteArray archive;
        QString message;
    } cases[] = {
        {"dot-dot", dotDot, "Failed to extract Node.js archive: the member ../escape would be written outside its folder"},
        {"absolute", absolute,
         "Failed to extract Node.js archive: the member " + path("stage/payload") + " would be written outside its folder"},
        {"through a link", through, "Failed to extract Node.js archive: "},
        {"not gzip", "just some text", "Failed to extract Node.js archive: "},
    };
    // Each case uses a fresh manager, so that case's digest is trusted and the refusal comes from
    // extraction; for the link and not-gzip cases only the common prefix of the message is
    // checked.
    for (const auto &[name, archive, message] : cases) {
        m_server.serve(x64Archive, archive);
        m_server.serve(arm64Archive, archive);
        const StreamReading reading = readToEnd(makeManager()->preparationStates());
        EXPECT_EQ(reading.kinds(), failedExtraction) << name;
        EXPECT_TRUE(reading.errorText().startsWith(message)) << name << ": " << reading.errorText().toStdString();
        // The outside folder stays empty and nothing named escape appears, so no member was
        // written before the refusal.
        EXPECT_EQ(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList()) << name;
        EXPECT_FALSE(QFileInfo::exists(appFolder() + "/escape")) << name;
        EXPECT_FALSE(QFileInfo::exists(binFolder() + "/node")) << name;
    }
}

TEST_F(PreparationTest, OnlyHttpsOrThisMachineMayServeTheArchive)
{
    const struct
    {
        const char *url;
        bool allowed;
    } cases[] = {
        {"https://nodejs.org/dist/v24.11.1/node.tar.gz", true}, {"HTTPS://mirror.example/node.tar.gz", true},
        {"http://127.0.0.1:8080/node.tar.gz", true},             {"http://[::1]/node.tar.gz", true},
        {"http://localhost/node.tar.gz", true},                  {"http://nodejs.org/dist/node.tar.gz", false},
        {"http://127.0.0.1.example/node.tar.gz", false},         {"ftp://127.0.0.1/node.tar.gz", false},
        {"file:///tmp/node.tar.gz", false},
    };
    for (const auto &[url, allowed] : cases)
        EXPECT_EQ(NodeRuntimeManager::isAllowedDownload(QUrl(url)), allowed) << url;
}

TEST_F(PreparationTest, ArchiveThatIsNotTheConfiguredOneIsNeverUnpacked)
{
    const auto manager = makeManager(); // trusts nothing yet: no archive served
    serveRelease();
    const StreamReading reading = readToEnd(manager->preparationStates());
    // Six kinds, ending at downloadFinished: the digest check sits after the download and before
    // extracting.
    EXPECT_EQ(reading.kinds(), downloadRoad.mid(0, 6));
    const QString actual = m_server.sha256(x64Archive);
    EXPECT_EQ(reading.errorText(), "Node.js archive from " + m_server.url(x64Archive).toString()
                                       + " does not match its SHA-256 digest (expected none configured, got " + actual
                                       + ")");
    // A refused archive is deleted along with any unpack folder, unlike an archive that fails
    // during extraction.
    EXPECT_FALSE(QFileInfo::exists(binFolder() + "/node"));
    EXPECT_FALSE(QFileInfo::exists(binFolder() + "/node.tar.gz"));
    EXPECT_EQ(leftovers(appFolder()), QStringList());

    // Another archive under the trusted one's name is refused the same way;
    // the trusted one installs. Digests compare in either case.
    NodeRuntimeManager::Config config = makeManager()->config();
    // The configured digest is the uppercase form of the first archive's digest.
    config.x86_64TarballSHA256 = config.arm64TarballSHA256 = actual.toUpper();
    // A different version gives different bytes under the same name, so the served digest no
    // longer equals the configured one.
    serveRelease("v25.0.0");
    const StreamReading swapped = readToEnd(NodeRuntimeManager::create(config)->preparationStates());
    EXPECT_TRUE(swapped.errorText().contains("(expected " + actual + ", got " + m_server.sha256(x64Archive) + ")"))
        << swapped.errorText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(binFolder() + "/node"));
    EXPECT_TRUE(m_log.containsStart(QtCriticalMsg, "Downloaded Node.js archive " + binFolder() + "/node.tar.gz has SHA-256 "));

    // Serving the release again and reading its digest at that moment makes the configured value
    // match exactly the bytes now served.
    serveRelease();
    config.x86_64TarballSHA256 = config.arm64TarballSHA256 = m_server.sha256(x64Archive);
    const StreamReading trusted = readToEnd(NodeRuntimeManager::create(config)->preparationStates());
    EXPECT_EQ(trusted.errorText(), "");
    EXPECT_EQ(trusted.kinds(), downloadRoad);
}

TEST_F(PreparationTest, InstalledVersionBelowTheMinimumIsKeptButNotAccepted)
{
    // v17.0.0 is below the default 18.0.0 minimum: the archive unpacks and installs, and only the
    // version check after extraction fails.
    serveRelease("v17.0.0");
    const StreamReading tooOld = readToEnd(makeManager()->preparationStates());
    EXPECT_EQ(tooOld.kinds(), failedExtraction);
    EXPECT_EQ(tooOld.errorText(), "Node.js version v17.0.0 is below required version 18.0.0");
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "Bundled Node.js version v17.0.0 < required 18.0.0"));
    // After this failure both the archive and the executable node stay in the bin folder.
    EXPECT_TRUE(QFileInfo::exists(binFolder() + "/node.tar.gz"));
    EXPECT_TRUE(QFileInfo(binFolder() + "/node").isExecutable());

    // The next run does not take it: it downloads again and replaces it.
    serveRelease("v24.11.1");
    // The kept node fails the reuse check, so the run reports bundledNodeNotFound, downloads a
    // second time and replaces it.
    const StreamReading next = readToEnd(makeManager()->preparationStates());
    EXPECT_EQ(next.kinds(), downloadRoad);
    EXPECT_EQ(next.lastRuntime()->version, "v24.11.1");
    EXPECT_EQ(m_server.requests(), 2);
}

TEST_F(PreparationTest, PrivateNodeThatMayNotRunIsReplaced)
{
    serveRelease();
    // A node with the right version but no execute bit counts as absent, so the run downloads and
    // installs an executable one over it.
    QFile::setPermissions(writeFakeNode(binFolder(), "v24.11.1"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const StreamReading reading = readToEnd(makeManager()->preparationStates());
    EXPECT_EQ(reading.kinds(), downloadRoad);
    EXPECT_TRUE(QFileInfo(binFolder() + "/node").isExecutable());
}

TEST_F(PreparationTest, RunsTakeTurnsSoOnlyOneDownloads)
{
    serveRelease();
    const auto manager = makeManager();
    NodeRuntimePreparationStream first = manager->preparationStates();
    NodeRuntimePreparationStream second = manager->preparationStates();
    // The second stream is drained first, yet it reports reuse: it waited for the first run's
    // install instead of downloading alongside it.
    const StreamReading secondReading = readToEnd(std::move(second));
    const StreamReading firstReading = readToEnd(std::move(first));
    EXPECT_EQ(firstReading.kinds(), downloadRoad);
    EXPECT_EQ(secondReading.kinds(), reuseRoad);
    EXPECT_EQ(m_server.requests(), 1);
}

TEST_F(PreparationTest, UnreadStreamStillRunsToItsEnd)
{
    serveRelease();
    auto manager = makeManager();
    std::weak_ptr<NodeRuntimeManager> alive = manager;
    {
        // The stream is destroyed without ever being read.
        NodeRuntimePreparationStream dropped = manager->preparationStates();
    }
    // With the test's last reference gone the run still completes the install; alive expiring
    // afterwards shows the manager is released once the run ends.
    manager.reset(); // the run keeps what it needs
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(binFolder() + "/node").isExecutable() && alive.expired(); }, 10s));
    // The downloaded archive is removed at the end of the unread run too.
    EXPECT_FALSE(QFileInfo::exists(binFolder() + "/node.tar.gz"));
}
