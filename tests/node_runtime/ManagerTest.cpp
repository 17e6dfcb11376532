/*
 * Tests the Node runtime manager end to end, using fake node scripts and a local tarball server
 * from the fixture. The tests check that a prepared runtime is cached and reused until its file
 * disappears, that parallel callers share one preparation, and that reading the preparation stream
 * does not fill the cache. They also check how scripts run: exit code, output, arguments and error
 * text come back unchanged. A failed preparation is shown not to stick once a runtime appears on
 * the path.
 */
#include "NodeRuntimeFixture.h"

#include "node_runtime/NodeManagerError.h"
#include "platform/Tasks.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

using ManagerTest = NodeRuntimeFixture;

TEST_F(ManagerTest, PreparedRuntimeIsCachedWhileItsFileCanRun)
{
    // Serving the release before the manager is made lets the manager's config carry the archive
    // hashes.
    serveRelease();
    const auto manager = makeManager();
    const NodeRuntime first = awaitTask(manager->prepareRuntime());
    // With only the tools folder on PATH no system node is found, so the bundled download is
    // installed.
    EXPECT_EQ(first, (NodeRuntime{binFolder() + "/node", "v24.11.1", NodeRuntime::Kind::bundled}));
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "Bundled Node.js ready: v24.11.1 at " + first.path));

    // The second call probes nothing and runs nothing.
    const int requests = m_server.requests();
    // The fake node logs to the folder it was first written into, so even the installed copy
    // records its calls in the staging folder of the first release.
    const QString stagedNodeFolder = path("release-0/node-v24.11.1-linux-x64/bin");
    const int calls = callsOf(stagedNodeFolder);
    EXPECT_EQ(awaitTask(manager->prepareRuntime()), first);
    EXPECT_EQ(awaitTask(manager->prepareRuntime()), first); // handing it out leaves the cache whole
    EXPECT_EQ(callsOf(stagedNodeFolder), calls);
    EXPECT_EQ(m_server.requests(), requests);

    // Once the file is gone a new run installs it again.
    QFile::remove(first.path);
    // Preparing again after the removal downloads the archive once more.
    EXPECT_EQ(awaitTask(manager->prepareRuntime()), first);
    EXPECT_EQ(m_server.requests(), requests + 1);
}

TEST_F(ManagerTest, ConcurrentCallsShareOneRun)
{
    serveRelease();
    const auto manager = makeManager();
    std::optional<NodeRuntime> a, b;
    // Each call stores the runtime it got, so the test can compare the two results.
    auto call = [&](std::optional<NodeRuntime> &into) -> QCoro::Task<> {
        const NodeRuntime runtime = co_await manager->prepareRuntime();
        into = runtime;
    };
    spawn(call(a), "first");
    spawn(call(b), "second");
    // Both coroutines run on the event loop; the wait ends once both have a result.
    ASSERT_TRUE(waitUntil([&] { return a && b; }, 10s));
    EXPECT_EQ(*a, *b);
    const QList<LoggedLine> lines = m_log.lines();
    // The system check is logged once per run, so a single line means the two callers shared one
    // run.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const LoggedLine &line) { return line.text == "Checking for system Node.js"; }),
              1);
}

TEST_F(ManagerTest, ReadingAStreamLeavesTheCacheEmpty)
{
    const QString node = writeFakeNode(path("sysbin"), "v20.0.0");
    addToPath(path("sysbin"));
    const auto manager = makeManager();
    // Reads the stream to its end; the runtime comes from the last state that carried one.
    const StreamReading reading = readToEnd(manager->preparationStates());
    EXPECT_EQ(reading.lastRuntime()->path, node);
    // Reading the stream does not log the message about using the runtime.
    EXPECT_FALSE(m_log.contains(QtDebugMsg, "Using system Node.js v20.0.0 at " + node));

    // The first script prepares once more and logs each state.
    const int calls = callsOf(path("sysbin"));
    const QString script = writeScript(path("scripts/hello.sh"), "echo hello\n");
    const ProcessResult result = awaitTask(manager->executeScript(script, {}));
    EXPECT_EQ(result.stdout, "hello\n");
    EXPECT_GT(callsOf(path("sysbin")), calls + 1); // probes, then the script
    for (const QString &line : QStringList{"Checking system Node.js in PATH",
                               "System Node.js found at " + node + " (version: v20.0.0)",
                               "Using system Node.js v20.0.0 at " + node})
        EXPECT_TRUE(m_log.contains(QtDebugMsg, line)) << line.toStdString();
}

TEST_F(ManagerTest, ScriptStatusAndOutputComeBackAsTheResult)
{
    const QString node = writeFakeNode(path("sysbin"), "v20.0.0");
    addToPath(path("sysbin"));
    const auto manager = makeManager();
    const QString script = writeScript(path("scripts/fail.sh"), "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                                                               "echo 'went wrong' >&2\n"
                                                               "exit 3\n");
    const ProcessResult result =
        awaitTask(manager->executeScript(script, {"a b", "\"quoted\"", "'single'", "--flag"}));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.stdout, "[a b]\n[\"quoted\"]\n['single']\n[--flag]\n");
    EXPECT_EQ(result.stderr, "went wrong\n");
    // The info line names the script and the node it runs with; a non-zero exit is logged as
    // critical, together with stderr.
    EXPECT_TRUE(m_log.contains(QtInfoMsg, "Executing script " + script + " with Node at " + node));
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "Node process failed with code 3, stderr: went wrong\n"));

    const QString ok = writeScript(path("scripts/ok.sh"), "exit 0\n");
    EXPECT_EQ(awaitTask(manager->executeScript(ok, {})).exitCode, 0);
    // A zero exit is logged at debug level.
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "Node process finished with code 0"));
}

TEST_F(ManagerTest, ScriptPathIsTakenAsAFileNeverAsAnOption)
{
    writeFakeNode(path("sysbin"), "v20.0.0");
    addToPath(path("sysbin"));
    const auto manager = makeManager();
    // Relative to the working folder, like a file URL of the path: a folder
    // of the test's own, left again however the test ends.
    ASSERT_TRUE(QDir().mkpath(path("cwd")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path("cwd")));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    // A file named -e, a name that node would otherwise read as an option.
    const QString script = writeScript(QDir::current().filePath("-e"), "echo 'ran the file'\n");
    // The relative name is handed over as is; seeing the file run shows it was taken as a path.
    const ProcessResult result = awaitTask(manager->executeScript("-e", {}));
    EXPECT_EQ(result.stdout, "ran the file\n");
    // The log names the script's absolute path, so the manager resolved the name against the
    // working folder.
    EXPECT_TRUE(m_log.containsStart(QtInfoMsg, "Executing script " + script));
}

TEST_F(ManagerTest, FailedPreparationFailsTheScriptUntilARuntimeIsThere)
{
    // Nothing is served and nothing is on the path, so preparation can only try the download, and
    // the download fails.
    const auto manager = makeManager();
    const QString script = writeScript(path("scripts/hello.sh"), "echo hello\n");
    try {
        awaitTask(manager->executeScript(script, {}));
        FAIL() << "ran without a runtime";
    } catch (const NodeManagerError &error) {
        EXPECT_EQ(error.kind(), NodeManagerError::Kind::downloadFailed);
    }
    EXPECT_TRUE(m_log.containsStart(QtCriticalMsg, "Failed to prepare Node runtime: Failed to download Node.js from "));

    const QString node = writeFakeNode(path("sysbin"), "v20.0.0");
    addToPath(path("sysbin"));
    // The failure was not kept: once a node is on the path, the next preparation finds it.
    EXPECT_EQ(awaitTask(manager->prepareRuntime()).path, node);
    EXPECT_EQ(awaitTask(manager->executeScript(script, {})).stdout, "hello\n");
}
