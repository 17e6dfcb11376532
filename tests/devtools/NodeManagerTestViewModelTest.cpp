/*
 * Tests the runtime tester's view model: splitting the argument line, reading the configuration
 * from the application's settings, the status log written while the runtime is prepared, and
 * running a script for its output, error text and exit code. Preparation and script runs are
 * asynchronous, so each test starts one and then polls isPreparing or isExecuting through
 * waitWhile before reading the model's log, runtime or script results.
 */
#include "devtools/runtime_tester/NodeManagerTestViewModel.h"

#include "core/Environment.h"
#include "node_runtime/NodeRuntimeFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>

namespace {
// The runtime tester's model over a manager that installs from a loopback
// archive server into a scratch data folder (see NodeRuntimeFixture).
class NodeManagerTestViewModelTest : public NodeRuntimeFixture
{
protected:
    // The model is built from the fixture manager's config alone, so its downloads go to the
    // fixture's server and folders.
    std::unique_ptr<NodeManagerTestViewModel> makeModel()
    {
        return std::make_unique<NodeManagerTestViewModel>(makeManager()->config());
    }

    // Keeps only the text of each status message, in order.
    static QStringList texts(const NodeManagerTestViewModel &model)
    {
        QStringList lines;
        for (const StatusMessage &message : model.statusMessages())
            lines << message.text;
        return lines;
    }

    // Takes a pointer to one of the model's const bool getters, so one helper waits on either
    // isPreparing or isExecuting; the ASSERT fails the test after 20 seconds but returns only from
    // this helper.
    static void waitWhile(const NodeManagerTestViewModel &model, bool (NodeManagerTestViewModel::*busy)() const)
    {
        ASSERT_TRUE(waitUntil([&] { return !(model.*busy)(); }, 20s));
    }
};
} // namespace

TEST_F(NodeManagerTestViewModelTest, ArgumentsAreSplitAtSpacesOnly)
{
    // Only the space character separates arguments: runs of spaces collapse and leading or
    // trailing ones vanish, while tabs, double quotes and backslashes stay ordinary characters, so
    // a quoted pair of words still splits in two.
    const struct
    {
        const char *line;
        QStringList arguments;
    } cases[] = {
        {"a  b", {"a", "b"}},
        {"   ", {}},
        {"", {}},
        {"one\ttwo", {"one\ttwo"}},
        {" \"two words\" x", {"\"two", "words\"", "x"}},
        {"a\\ b", {"a\\", "b"}},
    };
    for (const auto &[line, arguments] : cases)
        EXPECT_EQ(NodeManagerTestViewModel::splitArguments(QString::fromLatin1(line)), arguments) << line;
}

TEST_F(NodeManagerTestViewModelTest, ConfigurationComesFromTheApplicationsSettings)
{
    // The empty environment values are in force only while the configuration is read; they are
    // removed at once so later tests see the real environment.
    Environment::setValuesForTesting(QJsonObject{});
    const NodeRuntimeManager::Config config = NodeManagerTestViewModel::configuration();
    Environment::setValuesForTesting(std::nullopt);
    // The checks pin the application name, the minimum version, the download location for each
    // architecture, the x86_64 checksum and the logging subsystem.
    EXPECT_EQ(config.appName, QStringLiteral("murrowvane"));
    EXPECT_EQ(config.minimumNodeVersion, QStringLiteral("18.0.0"));
    EXPECT_EQ(config.x86_64TarballURL.toString(),
              QStringLiteral("https://nodejs.org/dist/v24.11.1/node-v24.11.1-linux-x64.tar.gz"));
    EXPECT_EQ(config.arm64TarballURL.toString(),
              QStringLiteral("https://nodejs.org/dist/v24.11.1/node-v24.11.1-linux-arm64.tar.gz"));
    EXPECT_EQ(config.x86_64TarballSHA256, QStringLiteral("58a5ff5cc8f2200e458bea22e329d5c1994aa1b111d499ca46ec2411d58239ca"));
    EXPECT_EQ(config.subsystem, QStringLiteral("app.murrowvane.Murrowvane"));
}

TEST_F(NodeManagerTestViewModelTest, PreparationLogsEveryStepAndKeepsTheRuntime)
{
    serveRelease();
    const auto model = makeModel();
    // prepareRuntime returns at once with isPreparing already true.
    model->prepareRuntime();
    EXPECT_TRUE(model->isPreparing());
    waitWhile(*model, &NodeManagerTestViewModel::isPreparing);

    const QString node = binFolder() + "/node";
    const QString ready = "Bundled Node.js ready: v24.11.1 at " + node;
    // With neither a system nor a bundled runtime present, the log has eight lines: four for the
    // two checks, two for the download, one for extraction and the ready line.
    EXPECT_EQ(texts(*model), (QStringList{"Checking system Node.js in PATH", "System Node.js not found",
                                          "Checking bundled Node.js in Application Support", "Bundled Node.js not found",
                                          "Downloading Node.js from " + m_server.url(x64Archive).toString(),
                                          "Download finished: " + binFolder() + "/node.tar.gz",
                                          "Extracting Node.js tarball", ready}));
    ASSERT_TRUE(model->runtime());
    EXPECT_EQ(*model->runtime(), (NodeRuntime{node, "v24.11.1", NodeRuntime::Kind::bundled}));
    // The runtime is also exposed as a map property, whose kind reads "Bundled".
    EXPECT_EQ(model->property("runtime").toMap()[QStringLiteral("kind")], QStringLiteral("Bundled"));

    // Again: the log starts over and the runtime is cleared at once.
    model->prepareRuntime();
    // At most one line may already be posted when prepareRuntime returns.
    EXPECT_LE(model->statusMessages().size(), 1);
    EXPECT_FALSE(model->runtime());
    waitWhile(*model, &NodeManagerTestViewModel::isPreparing);
    // The bundled runtime is on disk now, so the download and extraction lines drop out: 8 minus 3
    // leaves 5.
    EXPECT_EQ(texts(*model).size(), 5);
    EXPECT_EQ(texts(*model).last(), ready);
}

TEST_F(NodeManagerTestViewModelTest, FailedPreparationEndsWithTheErrorLine)
{
    const auto model = makeModel(); // nothing served: 404
    model->prepareRuntime();
    waitWhile(*model, &NodeManagerTestViewModel::isPreparing);
    // Four check lines, the download line and the error line make six.
    EXPECT_EQ(texts(*model).size(), 6);
    EXPECT_EQ(texts(*model).last(), "❌ Error: Failed to download Node.js from " + m_server.url(x64Archive).toString());
    EXPECT_FALSE(model->runtime());
}

TEST_F(NodeManagerTestViewModelTest, ScriptsRunWithTheirArgumentsAndReportTheirOutcome)
{
    serveRelease();
    const auto model = makeModel();
    // The script prints its first two arguments on stdout and its argument count on stderr, then
    // exits with 3.
    const QString script = writeScript(path("scripts/hello.js"), "echo \"out $1 $2\"; echo \"err $#\" >&2; exit 3\n");

    // No path: only the error text changes.
    model->executeScript();
    EXPECT_EQ(model->scriptError(), QStringLiteral("Script path is empty"));
    EXPECT_FALSE(model->isExecuting());

    model->chooseScript(QUrl::fromLocalFile(script));
    EXPECT_EQ(model->scriptPath(), script);
    // The extra spaces vanish when the line is split, so the script sees two arguments and writes
    // "err 2".
    model->setScriptArguments(QStringLiteral("  one   two "));
    model->executeScript();
    EXPECT_TRUE(model->isExecuting());
    // Starting a run clears the error text left by the empty-path check.
    EXPECT_EQ(model->scriptError(), QString());
    waitWhile(*model, &NodeManagerTestViewModel::isExecuting);
    EXPECT_EQ(model->scriptOutput(), QStringLiteral("out one two\n"));
    EXPECT_EQ(model->scriptError(), QStringLiteral("err 2\n"));
    EXPECT_EQ(model->scriptExitCode(), 3);

    // The empty-path check leaves the last run's output alone.
    model->setScriptPath(QString());
    model->executeScript();
    EXPECT_EQ(model->scriptOutput(), QStringLiteral("out one two\n"));
    EXPECT_EQ(model->scriptExitCode(), 3);

    // A run that cannot start: the error text and -1, no output.
    m_server.serve(x64Archive, "no archive");
    m_server.serve(arm64Archive, "no archive");
    QDir(appFolder()).removeRecursively();
    const auto failing = makeModel();
    failing->setScriptPath(script);
    failing->executeScript();
    waitWhile(*failing, &NodeManagerTestViewModel::isExecuting);
    EXPECT_EQ(failing->scriptOutput(), QString());
    EXPECT_TRUE(failing->scriptError().startsWith(QStringLiteral("Error executing script: Failed to extract Node.js archive")))
        << failing->scriptError().toStdString();
    EXPECT_EQ(failing->scriptExitCode(), -1);
}
