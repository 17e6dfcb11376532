/*
 * Calls the manager's single steps one at a time, each awaited with awaitTask: the version and
 * architecture probes of a node binary, the search-path and login-shell lookups, the system-node
 * check built on them, the private bin folder and its node, and the time limits on child processes
 * and downloads. Fake nodes and scripts from the fixture give each step the output, exit status or
 * hang it must handle.
 */
#include "NodeRuntimeFixture.h"

#include "node_runtime/NodeManagerError.h"
#include "node_runtime/NodeProbeError.h"
#include "node_runtime/ProcessError.h"
#include "platform/HttpSession.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/stat.h>

using ProbesTest = NodeRuntimeFixture;

TEST_F(ProbesTest, VersionProbeTrimsItsAnswerAndRejectsFailures)
{
    const auto manager = makeManager();
    // Spaces around the version answer are trimmed away.
    EXPECT_EQ(awaitTask(manager->nodeVersion(writeFakeNode(path("good"), "  v20.11.0  "))), "v20.11.0");

    const struct
    {
        QString body;
        QString payload;
    } failures[] = {
        {"echo 'v20.0.0'; echo 'node: broken' >&2; exit 1\n", "node: broken\n"}, // standard error first
        {"echo 'half a version'; exit 2\n", "half a version\n"},                // else standard output
        {"exit 0\n", ""},                                                       // nothing printed
    };
    // Each failing body overwrites the same bad/node; the error carries standard error when there
    // is any, otherwise standard output, and empty text when nothing was printed, even with exit
    // status 0.
    for (const auto &[body, payload] : failures) {
        const QString node = writeScript(path("bad/node"), body);
        try {
            awaitTask(manager->nodeVersion(node));
            ADD_FAILURE() << body.toStdString();
        } catch (const NodeManagerError &error) {
            EXPECT_EQ(error.kind(), NodeManagerError::Kind::invalidVersionOutput);
            EXPECT_EQ(error.description(), "Invalid version output: " + payload);
        }
    }
}

TEST_F(ProbesTest, ArchitectureProbeFailsInTheNodeProbeDomain)
{
    const auto manager = makeManager();
    // The architecture answer is returned as printed.
    EXPECT_EQ(awaitTask(manager->nodeArchitecture(writeFakeNode(path("good"), "v20.0.0", "arm64"))), "arm64");
    const QString broken = writeScript(path("broken/node"), "exit 7\n");
    try {
        awaitTask(manager->nodeArchitecture(broken));
        FAIL() << "no error";
    } catch (const NodeProbeError &error) {
        // The error carries the child's exit status 7 and is a NodeProbeError, not the
        // NodeManagerError the version probe throws.
        EXPECT_EQ(error.code(), 7);
        EXPECT_EQ(error.description(), "Failed to read node arch at " + broken);
    }
}

TEST_F(ProbesTest, WhichFindsNodeOnTheSearchPathOnly)
{
    const auto manager = makeManager();
    // The fixture's PATH holds no node at first, so nothing is found.
    EXPECT_EQ(awaitTask(manager->whichNode()), std::nullopt);
    const QString node = writeFakeNode(path("sysbin"), "v20.0.0");
    addToPath(path("sysbin"));
    EXPECT_EQ(awaitTask(manager->whichNode()), node);
    EXPECT_EQ(callsOf(path("sysbin")), 0); // found, not run

    // The configured folders come before the user's path.
    NodeRuntimeManager::Config config = manager->config();
    const QString early = writeFakeNode(path("early"), "v21.0.0");
    config.searchFolders = {path("early")};
    // A fresh manager with early in searchFolders finds early/node even though sysbin is still on
    // PATH.
    EXPECT_EQ(awaitTask(NodeRuntimeManager::create(config)->whichNode()), early);
}

TEST_F(ProbesTest, LoginShellAnswerIsTheLastAbsolutePath)
{
    const auto manager = makeManager();
    EXPECT_EQ(awaitTask(manager->loginShellNode()), std::nullopt); // the shell exits 1

    // The script exits 9 unless called with -lic; the answer is the last line that is an absolute
    // path after trimming, so the padded nvm path wins over the earlier /not/the/answer and the
    // later alias line is ignored.
    setLoginShell("[ \"$1\" = -lic ] || exit 9\n"
                  "echo 'Welcome back!'\n"
                  "echo '/not/the/answer'\r\n"
                  "echo\n"
                  "echo '  /home/me/.nvm/versions/node/v20.0.0/bin/node  '\n"
                  "echo 'alias node=nodejs'\n");
    EXPECT_EQ(awaitTask(manager->loginShellNode()), "/home/me/.nvm/versions/node/v20.0.0/bin/node");

    setLoginShell("echo 'no path here'\n");
    // Output without any absolute path gives no answer.
    EXPECT_EQ(awaitTask(manager->loginShellNode()), std::nullopt);

    // Used only when which finds nothing; the found path is not tested here.
    EXPECT_EQ(awaitTask(manager->locateSystemNode()), std::nullopt);
    setLoginShell("echo /nowhere/node\n");
    // The shell's path is returned without checking that anything exists there.
    EXPECT_EQ(awaitTask(manager->locateSystemNode()), "/nowhere/node");
    const QString node = writeFakeNode(path("sysbin"), "v20.0.0");
    addToPath(path("sysbin"));
    // Once which finds a node, its answer wins over the shell's /nowhere/node.
    EXPECT_EQ(awaitTask(manager->locateSystemNode()), node);
}

TEST_F(ProbesTest, SystemNodeMustBeNewEnoughAndOfThisArchitecture)
{
    const auto manager = makeManager();
    addToPath(path("sysbin"));
    const QString otherArch = NodeRuntimeManager::applicationArchitecture() == "x64" ? "arm64" : "x64";

    // sysbin is on PATH but still empty, so the lookup finds nothing and logs at debug level.
    EXPECT_EQ(awaitTask(manager->probeSystemNode()), std::nullopt);
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "System node not found via /usr/bin/which"));

    writeFakeNode(path("sysbin"), "v17.9.9");
    // 17.9.9 is below the 18.0.0 minimum, so the node is refused with an info line.
    EXPECT_EQ(awaitTask(manager->probeSystemNode()), std::nullopt);
    EXPECT_TRUE(m_log.contains(QtInfoMsg, "System node version v17.9.9 below required 18.0.0"));

    // A new enough node of the other architecture is refused, with both architectures in the log.
    writeFakeNode(path("sysbin"), "v22.0.0", otherArch);
    EXPECT_EQ(awaitTask(manager->probeSystemNode()), std::nullopt);
    EXPECT_TRUE(m_log.contains(QtInfoMsg, QStringLiteral("System node arch %1 != app arch %2")
                                              .arg(otherArch, NodeRuntimeManager::applicationArchitecture())));

    const QString node = writeFakeNode(path("sysbin"), "v22.0.0");
    EXPECT_EQ(awaitTask(manager->probeSystemNode()), (NodeRuntime{node, "v22.0.0", NodeRuntime::Kind::system}));

    // A probe that fails is an error, not "not found".
    writeScript(path("sysbin/node"), "echo 'cannot run' >&2; exit 1\n");
    EXPECT_THROW(awaitTask(manager->probeSystemNode()), NodeManagerError);
}

TEST_F(ProbesTest, PrivateFolderIsMadeOnceAndItsNodeMustBeExecutableAndNewEnough)
{
    const auto manager = makeManager();
    // The bin folder does not exist until bundledBinDirectory is first called; the second call
    // returns the same path for the existing folder.
    EXPECT_FALSE(QFileInfo::exists(binFolder()));
    EXPECT_EQ(manager->bundledBinDirectory(), binFolder());
    EXPECT_TRUE(QFileInfo(binFolder()).isDir());
    EXPECT_EQ(manager->bundledBinDirectory(), binFolder());

    EXPECT_EQ(awaitTask(manager->existingBundledNode()), std::nullopt);

    const QString node = writeFakeNode(binFolder(), "v24.11.1");
    QFile::setPermissions(node, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(awaitTask(manager->existingBundledNode()), std::nullopt); // not executable: absent
    // Not executable means the node is never started, so no call is recorded.
    EXPECT_EQ(callsOf(binFolder()), 0);

    writeFakeNode(binFolder(), "v16.0.0", "not even probed");
    EXPECT_EQ(awaitTask(manager->existingBundledNode()), std::nullopt);

    // Accepted despite its nonsense architecture answer, so existingBundledNode checks only that
    // the node is executable and new enough.
    writeFakeNode(binFolder(), "v24.11.1", "not even probed");
    EXPECT_EQ(awaitTask(manager->existingBundledNode()), (NodeRuntime{node, "v24.11.1", NodeRuntime::Kind::bundled}));

    // A folder named node is no executable.
    QFile::remove(node);
    QDir().mkpath(node);
    EXPECT_EQ(awaitTask(manager->existingBundledNode()), std::nullopt);
}

TEST_F(ProbesTest, HangingChildrenAndStalledDownloadsEndAtTheirTimeLimits)
{
    NodeRuntimeManager::Config config = makeManager()->config();
    // All four limits at 300 ms, which the messages render as 0.3 s.
    config.lookupTimeLimit = config.probeTimeLimit = config.extractionTimeLimit = config.downloadIdleLimit = 300ms;
    const auto manager = NodeRuntimeManager::create(config);
    // Each hanging step must throw a ProcessError of kind timedOut that names the program that was
    // stopped.
    const auto expectTimedOut = [](auto task, const QString &program) {
        try {
            awaitTask(std::move(task));
            ADD_FAILURE() << "no time limit: " << program.toStdString();
        } catch (const ProcessError &error) {
            EXPECT_EQ(error.kind(), ProcessError::Kind::timedOut);
            EXPECT_EQ(error.description(), program + " did not finish within 0.3 s and was stopped");
        }
    };

    // A login shell whose start-up never ends: the lookup gives up and finds nothing.
    const QString shell = path("shell/login-shell");
    setLoginShell("exec /bin/sleep 30\n");
    // The shell's timeout is not an error: the lookup returns nothing and logs the stop at info
    // level.
    EXPECT_EQ(awaitTask(manager->loginShellNode()), std::nullopt);
    EXPECT_TRUE(m_log.contains(QtInfoMsg, shell + " did not finish within 0.3 s and was stopped"));

    // A node that never answers its probes: the probe fails.
    const QString node = writeScript(path("hanging/node"), "exec /bin/sleep 30\n");
    expectTimedOut(manager->nodeVersion(node), node);
    expectTimedOut(manager->nodeArchitecture(node), node);

    // An archive that never ends (a pipe nobody writes to): tar is stopped.
    const QString pipe = path("endless.tar.gz");
    // mkfifo makes a named pipe that nobody writes to, so tar blocks reading it until the
    // extraction limit stops it.
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    expectTimedOut(manager->installNodeFromTarball(pipe, manager->bundledBinDirectory()), "/usr/bin/tar");

    // A server that accepts and then says nothing: the download stops.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> held;
    // Accepted sockets are kept in held so the connection stays open and silent, and the download
    // must end on its idle limit.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/node.tar.gz").arg(silent.serverPort()));
    EXPECT_THROW(awaitTask(manager->downloadTarball(url, path("download.tar.gz"))), TransportError);
    // The stalled download leaves no file at its destination.
    EXPECT_FALSE(QFileInfo::exists(path("download.tar.gz")));
}
