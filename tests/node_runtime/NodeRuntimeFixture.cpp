/*
 * Supplies the pieces the Node runtime tests run against: a recorder for the runtime's log
 * category, a local HTTP server that hands out release tarballs, a reader that drains a
 * preparation stream, and a fixture that builds a closed-off environment. SetUp leaves only gzip
 * on PATH and points SHELL at a failing script. Tests then add fake node scripts to the path or
 * serve a release archive, and make a manager whose config points at the local server. Each fake
 * node appends a line to a calls file every time it runs, and callsOf counts those lines to show
 * whether node was started.
 */
#include "NodeRuntimeFixture.h"

#include "node_runtime/ErrorText.h"
#include "node_runtime/NodeRuntimeLogger.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHttpServerResponse>
#include <QProcess>
#include <QStandardPaths>

namespace {
// The subsystem name given to each manager; the recorder derives from it the log category it
// listens to.
const QString subsystem = QStringLiteral("app.murrowvane.Murrowvane");

// One list shared by every recorder, kept behind a function so it is built on first use.
QList<LoggedLine> &recorded()
{
    static QList<LoggedLine> lines;
    return lines;
}

// The handler that was in place before the recorder's; because this is a single global, only one
// recorder can be active at a time.
QtMessageHandler previousHandler = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Lines in the runtime's category are kept; all others pass on to the earlier handler, so
    // normal test output still appears.
    if (context.category && QString::fromUtf8(context.category) == NodeRuntimeLogger::categoryName(subsystem))
        recorded().append({type, message});
    else if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

RuntimeLogRecorder::RuntimeLogRecorder()
{
    recorded().clear();
    // Turns on debug messages for the runtime's category so debug lines are recorded too; this
    // replaces any earlier filter rules.
    QLoggingCategory::setFilterRules(NodeRuntimeLogger::categoryName(subsystem) + QStringLiteral(".debug=true"));
    // Installed after the list is cleared, so recording starts empty.
    previousHandler = qInstallMessageHandler(record);
}

RuntimeLogRecorder::~RuntimeLogRecorder()
{
    // Puts the earlier handler back; the recorded lines stay in the list until the next recorder
    // clears it.
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

QList<LoggedLine> RuntimeLogRecorder::lines() const
{
    return recorded();
}

bool RuntimeLogRecorder::contains(QtMsgType level, const QString &text) const
{
    return std::any_of(recorded().begin(), recorded().end(),
                       [&](const LoggedLine &line) { return line.level == level && line.text == text; });
}

bool RuntimeLogRecorder::containsStart(QtMsgType level, const QString &start) const
{
    return std::any_of(recorded().begin(), recorded().end(),
                       [&](const LoggedLine &line) { return line.level == level && line.text.startsWith(start); });
}

TarballServer::TarballServer()
{
    // Every request under /dist is counted, whether or not the file is served.
    m_http.route("/dist/<arg>", [this](const QString &name) {
        ++m_requests;
        if (!m_files.contains(name))
            return QHttpServerResponse("text/plain", "Not Found", QHttpServerResponder::StatusCode::NotFound);
        return QHttpServerResponse("application/gzip", m_files.value(name));
    });
    // Port 0 lets the system choose a free port; url() builds its addresses from the port chosen.
    m_port = m_http.listen(QHostAddress::LocalHost, 0);
}

QString TarballServer::sha256(const QString &name) const
{
    // A name that is not served has no hash and gives an empty string.
    if (!m_files.contains(name))
        return {};
    // The hex SHA-256 of the served bytes, in the form the manager's config takes.
    return QString::fromLatin1(QCryptographicHash::hash(m_files.value(name), QCryptographicHash::Sha256).toHex());
}

QUrl TarballServer::url(const QString &name) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/dist/%2").arg(m_port).arg(name));
}

QList<NodeRuntimePreparationState::Kind> StreamReading::kinds() const
{
    QList<NodeRuntimePreparationState::Kind> kinds;
    for (const NodeRuntimePreparationState &state : states)
        kinds.append(state.kind());
    return kinds;
}

// The last state that produced a runtime wins; the result is empty if none did.
std::optional<NodeRuntime> StreamReading::lastRuntime() const
{
    std::optional<NodeRuntime> runtime;
    for (const NodeRuntimePreparationState &state : states) {
        if (std::optional<NodeRuntime> produced = state.finalRuntime())
            runtime = produced;
    }
    return runtime;
}

QString StreamReading::errorText() const
{
    return ::errorText(error);
}

StreamReading readToEnd(NodeRuntimePreparationStream stream)
{
    StreamReading reading;
    // Reads until next() yields no state; any exception is caught and stored instead of reaching
    // the test.
    auto read = [&]() -> QCoro::Task<> {
        try {
            while (true) {
                const std::optional<NodeRuntimePreparationState> state = co_await stream.next();
                if (!state)
                    break;
                reading.states.append(*state);
            }
        } catch (...) {
            reading.error = std::current_exception();
        }
    };
    awaitTask(read());
    return reading;
}

// Both archive names carry the same version, and serveRelease serves the same bytes under both.
const QString NodeRuntimeFixture::x64Archive = QStringLiteral("node-v24.11.1-linux-x64.tar.gz");
const QString NodeRuntimeFixture::arm64Archive = QStringLiteral("node-v24.11.1-linux-arm64.tar.gz");

void NodeRuntimeFixture::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    // PATH and SHELL are saved here and put back in TearDown.
    m_savedPath = qgetenv("PATH");
    m_savedShell = qgetenv("SHELL");
    // tar needs gzip; nothing else of the machine (its own node) is on the path.
    const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
    ASSERT_FALSE(gzip.isEmpty());
    QDir().mkpath(path(QStringLiteral("tools")));
    // A link to gzip inside a folder of the test's own.
    QFile::link(gzip, path(QStringLiteral("tools/gzip")));
    qputenv("PATH", path(QStringLiteral("tools")).toLocal8Bit());
    // The login shell is a script that exits with 1, so nothing run through it succeeds.
    setLoginShell(QStringLiteral("exit 1\n"));
    // Each test starts without anything that an earlier run installed in the app's data folder.
    QDir(appFolder()).removeRecursively();
}

void NodeRuntimeFixture::TearDown()
{
    qputenv("PATH", m_savedPath);
    qputenv("SHELL", m_savedShell);
    QDir(appFolder()).removeRecursively();
}

QString NodeRuntimeFixture::appFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/murrowvane");
}

QString NodeRuntimeFixture::writeScript(const QString &file, const QString &body) const
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile script(file);
    // Truncates, so a rewritten script loses its old body.
    EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Every script gets a sh shebang line.
    script.write("#!/bin/sh\n" + body.toUtf8());
    script.close();
    // Mode 755: only the owner may write, and everyone may read and run the file.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                          | QFileDevice::ExeOther);
    return file;
}

QString NodeRuntimeFixture::writeFakeNode(const QString &folder, const QString &version, const QString &arch) const
{
    // The script logs each run to node.calls in the folder it is written into, answers -v with the
    // version and -p with the arch, and hands every other call with all its arguments to /bin/sh,
    // so a script given to it runs as a shell script.
    return writeScript(folder + QStringLiteral("/node"), QStringLiteral("echo run >> '%1/node.calls'\n"
                                                                        "case \"$1\" in\n"
                                                                        "  -v) echo '%2' ;;\n"
                                                                        "  -p) echo '%3' ;;\n"
                                                                        "  *) exec /bin/sh \"$@\" ;;\n"
                                                                        "esac\n")
                                                             .arg(folder, version, arch));
}

int NodeRuntimeFixture::callsOf(const QString &folder) const
{
    QFile calls(folder + QStringLiteral("/node.calls"));
    // No calls file means node never ran.
    if (!calls.open(QIODevice::ReadOnly))
        return 0;
    // One line per run.
    return int(calls.readAll().count('\n'));
}

void NodeRuntimeFixture::addToPath(const QString &folder) const
{
    // Prepends, so this folder wins over anything already on PATH.
    qputenv("PATH", folder.toLocal8Bit() + ':' + qgetenv("PATH"));
}

void NodeRuntimeFixture::setLoginShell(const QString &body) const
{
    qputenv("SHELL", writeScript(path(QStringLiteral("shell/login-shell")), body).toLocal8Bit());
}

QByteArray NodeRuntimeFixture::archiveOf(const QString &folder, const QStringList &members,
                                         const QStringList &options) const
{
    // Each archive gets a fresh number, so earlier archives are not overwritten.
    const QString archive = path(QStringLiteral("archives/%1.tar.gz").arg(++m_archives));
    QDir().mkpath(path(QStringLiteral("archives")));
    QProcess tar;
    tar.setWorkingDirectory(folder);
    // Runs tar from the given folder, so member paths inside the archive are relative to it; the
    // options go before the output file.
    tar.start(QStringLiteral("/usr/bin/tar"), options + QStringList{QStringLiteral("-czf"), archive} + members);
    EXPECT_TRUE(tar.waitForFinished());
    EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
    QFile file(archive);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray NodeRuntimeFixture::releaseArchive(const QString &version) const
{
    // The staging folder takes the count before archiveOf raises it, so the first release is
    // staged in release-0.
    const QString stage = path(QStringLiteral("release-%1").arg(m_archives));
    // The top folder name stays the same whatever version the fake node reports.
    const QString top = stage + QStringLiteral("/node-v24.11.1-linux-x64");
    writeFakeNode(top + QStringLiteral("/bin"), version);
    QDir().mkpath(top + QStringLiteral("/include/node")); // a folder named node, as in real releases
    writeScript(top + QStringLiteral("/lib/node_modules/npm/bin/npm-cli.js"), QStringLiteral("exit 0\n"));
    // npm is a relative link into lib, laid out as in a release, so the archive holds a symlink.
    QFile::link(QStringLiteral("../lib/node_modules/npm/bin/npm-cli.js"), top + QStringLiteral("/bin/npm"));
    return archiveOf(stage, {QStringLiteral("node-v24.11.1-linux-x64")});
}

std::shared_ptr<NodeRuntimeManager> NodeRuntimeFixture::makeManager(const QString &minimum)
{
    // The hashes are read from the server at this point, so releases must be served before the
    // manager is made; otherwise the hashes are empty and the downloads answer 404.
    NodeRuntimeManager::Config config;
    config.appName = QStringLiteral("murrowvane");
    config.minimumNodeVersion = minimum;
    config.arm64TarballURL = m_server.url(arm64Archive);
    config.x86_64TarballURL = m_server.url(x64Archive);
    config.arm64TarballSHA256 = m_server.sha256(arm64Archive);
    config.x86_64TarballSHA256 = m_server.sha256(x64Archive);
    config.subsystem = subsystem;
    config.searchFolders = {};
    return NodeRuntimeManager::create(config);
}

void NodeRuntimeFixture::serveRelease(const QString &version)
{
    const QByteArray archive = releaseArchive(version);
    // The same archive is served under both architecture names, so the test works whichever one
    // the manager picks.
    m_server.serve(x64Archive, archive);
    m_server.serve(arm64Archive, archive);
}
