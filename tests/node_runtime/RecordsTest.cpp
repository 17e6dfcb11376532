/*
 * Tests for the node runtime's value records and pure helpers. NodeRuntimePreparationState and
 * NodeManagerError are checked against tables of the exact text each factory produces, and the
 * preparation states also for which ones carry a runtime for the run. NodeVersion is checked for
 * how it splits a version string into numbers and compares them. NodeRuntimeManager is checked for
 * the PATH it builds for lookups and the download address it picks per machine name.
 */
#include "node_runtime/NodeManagerError.h"
#include "node_runtime/NodeProbeError.h"
#include "node_runtime/NodeRuntimeManager.h"
#include "node_runtime/NodeRuntimePreparationState.h"
#include "node_runtime/NodeVersion.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// Two runtimes, one of each kind, shared by the state cases and the finalRuntime checks below.
const NodeRuntime systemRuntime{QStringLiteral("/usr/local/bin/node"), QStringLiteral("v20.1.0"),
                                NodeRuntime::Kind::system};
const NodeRuntime bundledRuntime{QStringLiteral("/home/u/.local/share/murrowvane/bin/node"), QStringLiteral("v24.11.1"),
                                 NodeRuntime::Kind::bundled};
} // namespace

TEST(NodeRuntimeRecordsTest, StatesReadAsTheStatusLogShowsThem)
{
    using State = NodeRuntimePreparationState;
    // The percent-encoded space and the query stay in the expected description, so the address is
    // shown in its encoded form and not shortened.
    const QUrl archive(QStringLiteral("https://mirror.example/dist/node%20v24.tar.gz?sig=1"));
    const struct
    {
        State state;
        QString text;
    } cases[] = {
        {State::checkingSystemNode(), "Checking system Node.js in PATH"},
        {State::systemNodeFound(systemRuntime.path, systemRuntime.version),
         "System Node.js found at /usr/local/bin/node (version: v20.1.0)"},
        {State::systemNodeRejected("v16.0.0", "18.0.0"), "System Node.js version v16.0.0 is below required 18.0.0"},
        {State::systemNodeAccepted(systemRuntime), "Using system Node.js v20.1.0 at /usr/local/bin/node"},
        {State::systemNodeNotFound(), "System Node.js not found"},
        {State::checkingBundledNode(), "Checking bundled Node.js in Application Support"},
        {State::bundledNodeFound(bundledRuntime),
         "Bundled Node.js v24.11.1 found at /home/u/.local/share/murrowvane/bin/node"},
        {State::bundledNodeNotFound(), "Bundled Node.js not found"},
        // The address in full, the downloaded file by its path.
        {State::downloading(archive), "Downloading Node.js from https://mirror.example/dist/node%20v24.tar.gz?sig=1"},
        {State::downloadFinished("/data/murrowvane/bin/node.tar.gz"),
         "Download finished: /data/murrowvane/bin/node.tar.gz"},
        {State::extracting(), "Extracting Node.js tarball"},
        {State::bundledReady(bundledRuntime),
         "Bundled Node.js ready: v24.11.1 at /home/u/.local/share/murrowvane/bin/node"},
    };
    // Structured bindings over the anonymous struct; each pair is one state and the exact text it
    // must describe itself with.
    for (const auto &[state, text] : cases)
        EXPECT_EQ(state.description(), text);

    // Only the two final states hand over the runtime of a run.
    EXPECT_EQ(State::systemNodeAccepted(systemRuntime).finalRuntime(), systemRuntime);
    EXPECT_EQ(State::bundledReady(bundledRuntime).finalRuntime(), bundledRuntime);
    // Finding the bundled runtime is not yet a final state: the state carries the runtime through
    // runtime(), but finalRuntime() stays empty.
    EXPECT_EQ(State::bundledNodeFound(bundledRuntime).finalRuntime(), std::nullopt);
    EXPECT_EQ(State::bundledNodeFound(bundledRuntime).runtime(), bundledRuntime);
}

TEST(NodeRuntimeRecordsTest, ErrorsCarryTheirMessages)
{
    const struct
    {
        NodeManagerError error;
        NodeManagerError::Kind kind;
        QString text;
    } cases[] = {
        {NodeManagerError::invalidVersionOutput("node: bad option"), NodeManagerError::Kind::invalidVersionOutput,
         "Invalid version output: node: bad option"},
        // An empty payload leaves nothing after the colon and blank.
        {NodeManagerError::invalidVersionOutput(""), NodeManagerError::Kind::invalidVersionOutput,
         "Invalid version output: "},
        {NodeManagerError::versionTooLow("v16.20.0", "18.0.0"), NodeManagerError::Kind::versionTooLow,
         "Node.js version v16.20.0 is below required version 18.0.0"},
        {NodeManagerError::downloadFailed(QUrl("https://nodejs.org/dist/v24.11.1/a%20b.tar.gz")),
         NodeManagerError::Kind::downloadFailed,
         "Failed to download Node.js from https://nodejs.org/dist/v24.11.1/a%20b.tar.gz"},
        {NodeManagerError::extractionFailed("gzip: stdin: not in gzip format"),
         NodeManagerError::Kind::extractionFailed,
         "Failed to extract Node.js archive: gzip: stdin: not in gzip format"},
        {NodeManagerError::nodeBinaryNotFoundInArchive("/data/murrowvane/bin/node.tar.gz"),
         NodeManagerError::Kind::nodeBinaryNotFoundInArchive,
         "Node binary not found in archive: /data/murrowvane/bin/node.tar.gz"},
        {NodeManagerError::processFailed("node x.js", -2, "boom"), NodeManagerError::Kind::processFailed,
         "Process 'node x.js' failed with exit code -2: boom"},
        {NodeManagerError::executableNotFound(), NodeManagerError::Kind::executableNotFound,
         "Node.js executable not found"},
    };
    for (const auto &[error, kind, text] : cases) {
        EXPECT_EQ(error.kind(), kind);
        EXPECT_EQ(error.description(), text);
    }

    // The description uses only the path; the code is kept apart and read back through code(), and
    // domain() is static.
    const NodeProbeError probe(QStringLiteral("/opt/node/bin/node"), 9);
    EXPECT_EQ(probe.description(), "Failed to read node arch at /opt/node/bin/node");
    EXPECT_EQ(probe.code(), 9);
    EXPECT_EQ(NodeProbeError::domain(), "NodeProbe");
}

TEST(NodeRuntimeRecordsTest, VersionRule)
{
    using NodeVersion::parseVersionComponents;
    // The whole string is trimmed and a leading "v" dropped, giving 18, 2, 0.
    EXPECT_EQ(parseVersionComponents(" v18.2.0\n"), (QList<std::int64_t>{18, 2, 0}));
    // The empty component between the two dots is skipped, not read as 0.
    EXPECT_EQ(parseVersionComponents("1..2"), (QList<std::int64_t>{1, 2}));
    EXPECT_EQ(parseVersionComponents("18\n.2"), (QList<std::int64_t>{0, 2})); // digits only, no line break
    // The pre-release text does not drop the trailing "1": the result is 18, 0, 0, 1.
    EXPECT_EQ(parseVersionComponents("18.0.0-rc.1"), (QList<std::int64_t>{18, 0, 0, 1}));
    // Signs are kept, so "+3" gives 3 and "-4" gives -4; "x" is not a number and the twenty-digit
    // component is out of range, and both give 0.
    EXPECT_EQ(parseVersionComponents("+3.-4.x.99999999999999999999"), (QList<std::int64_t>{3, -4, 0, 0}));
    // Text from the first blank on is left out, so only 20, 1, 0 remain.
    EXPECT_EQ(parseVersionComponents("20.1.0 (lts) 7.7"), (QList<std::int64_t>{20, 1, 0}));
    EXPECT_TRUE(parseVersionComponents("").isEmpty());

    const struct
    {
        QString version;
        bool meets;
    } minimum18[] = {
        {"v18.0.0", true},  {"18", true},     {"18.0.0 and more words", true}, {"18.0.0-rc.1", true},
        {"v24.11.1", true}, {"18.0.1", true}, {"17.9.9", false},               {"", false},
        {"v", false},       {"x18", false},
    };
    for (const auto &[version, meets] : minimum18)
        EXPECT_EQ(NodeVersion::meetsMinimum(version, "18.0.0"), meets) << version.toStdString();

    EXPECT_EQ(NodeVersion::compareVersions("1.2", "1.2.0.0"), 0);
    // Components compare as numbers, not text: 10 is above 9, so "1.10" is the higher version.
    EXPECT_EQ(NodeVersion::compareVersions("1.10", "1.9"), 1);
    EXPECT_EQ(NodeVersion::compareVersions("1.9", "1.10"), -1);
}

TEST(NodeRuntimeRecordsTest, WhichSearchPathPutsTheUsualFoldersFirstWithoutRepeats)
{
    const QStringList folders{"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin"};
    // The given folders come first in their order, then each PATH entry not yet present. Here
    // every entry is a repeat and the empty one between "::" is dropped, so only the four folders
    // remain.
    EXPECT_EQ(NodeRuntimeManager::whichSearchPath(folders, "/usr/bin::/opt/homebrew/bin"),
              "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin");
    EXPECT_EQ(NodeRuntimeManager::whichSearchPath(folders, ""), "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin");
    // Without folders, PATH alone is used with empty entries and repeats removed: ":/a:/b:/a:"
    // becomes "/a:/b".
    EXPECT_EQ(NodeRuntimeManager::whichSearchPath({}, ":/a:/b:/a:"), "/a:/b");
    EXPECT_TRUE(NodeRuntimeManager::defaultSearchFolders().contains("/usr/local/bin"));
}

TEST(NodeRuntimeRecordsTest, ArchiveFollowsTheMachine)
{
    NodeRuntimeManager::Config config;
    config.arm64TarballURL = QUrl("https://nodejs.org/dist/v24.11.1/node-v24.11.1-linux-arm64.tar.gz");
    config.x86_64TarballURL = QUrl("https://nodejs.org/dist/v24.11.1/node-v24.11.1-linux-x64.tar.gz");
    config.subsystem = "test";
    // create returns a pointer-like handle to a manager built from this config; only the two
    // archive addresses matter for tarballURL.
    const auto manager = NodeRuntimeManager::create(config);
    // The three names for 64-bit ARM pick the arm64 archive.
    for (const QString machine : {"arm64", "arm64e", "aarch64"})
        EXPECT_EQ(manager->tarballURL(machine), config.arm64TarballURL) << machine.toStdString();
    // Every other name, including a 32-bit x86 one and the empty string, falls back to the x86_64
    // archive.
    for (const QString machine : {"x86_64", "i686", ""})
        EXPECT_EQ(manager->tarballURL(machine), config.x86_64TarballURL) << machine.toStdString();
    // Only checks that the machine this runs on reports some architecture name.
    EXPECT_FALSE(NodeRuntimeManager::machineArchitecture().isEmpty());
}
