/*
 * Finds or installs a Node.js executable and runs scripts with it. A preparation run first probes
 * a system node (through which, then the login shell) for version and architecture, then an
 * existing private copy, and last downloads, digest-checks, lists, unpacks and installs an
 * archive, reporting each step as a state. preparationStates streams those states from a spawned
 * task, and readPreparation reads them and caches the final runtime. prepareRuntime returns that
 * cache while its file is still executable and otherwise goes through m_preparing. The manager
 * lives in a shared_ptr because its coroutines hold shared_from_this while suspended.
 */
#include "NodeRuntimeManager.h"

#include "ErrorText.h"
#include "NodeFileError.h"
#include "NodeManagerError.h"
#include "NodeProbeError.h"
#include "NodeVersion.h"
#include "ProcessError.h"
#include "ProcessRunner.h"

#include "platform/HttpSession.h"
#include "platform/Tasks.h"

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include <QCoro/QCoroNetworkReply>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {
// Fixed absolute paths, so finding and unpacking node does not depend on the tools that PATH
// happens to list.
const QString whichProgram = QStringLiteral("/usr/bin/which");
const QString tarProgram = QStringLiteral("/usr/bin/tar");

// Options that carry only a time limit and an environment, which is empty by default.
ProcessOptions limitedTo(std::chrono::milliseconds timeLimit, QHash<QString, QString> environment = {})
{
    ProcessOptions options;
    options.environment = std::move(environment);
    options.timeout = timeLimit;
    return options;
}

// A regular file the current user may execute; folders and missing paths give false.
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Chooses the shell for the lookup: $SHELL when set and not empty, then the password entry's
// shell, then /bin/sh.
QString loginShell()
{
    const QString shell = qEnvironmentVariable("SHELL");
    if (!shell.isEmpty())
        return shell;
    // getpwuid may give null or an entry with an empty shell; both fall through to /bin/sh.
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return QString::fromLocal8Bit(entry->pw_shell);
    return QStringLiteral("/bin/sh");
}

// Depth first, each folder's entries by name: the first regular file named
// "node" that may be executed in a folder named "bin", while the first such
// file elsewhere is kept in `other`. Links are neither followed nor taken,
// so nothing outside the unpacked tree can become the runtime.
std::optional<QString> findNodeInBin(const QString &folder, std::optional<QString> &other)
{
    // Taken from this folder's own name, so an executable "node" directly inside any folder named
    // "bin", at any depth, is a match.
    const bool isBin = QFileInfo(folder).fileName() == QLatin1String("bin");
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            // A bin match anywhere in a subtree ends the whole search, and the entries after it in
            // name order are not visited; for a folder holding "bin" and "node", "bin" sorts
            // first, so bin/node is returned.
            if (std::optional<QString> found = findNodeInBin(entry.filePath(), other))
                return found;
        } else if (entry.fileName() == QLatin1String("node") && entry.isFile() && entry.isExecutable()) {
            if (isBin)
                return entry.filePath();
            // Only the first node outside a bin folder is kept; later ones do not replace it.
            if (!other)
                other = entry.filePath();
        }
    }
    return std::nullopt;
}

// The runtime of an unpacked archive: its */bin/node, else the first node
// anywhere (release archives keep theirs in bin/, beside other files that
// may be named node).
std::optional<QString> findNodeExecutable(const QString &folder)
{
    std::optional<QString> other;
    if (std::optional<QString> inBin = findNodeInBin(folder, other))
        return inBin;
    return other;
}

// A member that tar would place outside the folder it unpacks into.
bool leavesFolder(const QString &member)
{
    // Absolute members and any ".." component are refused; "n/../../x" splits into n, .., .., x
    // and is refused, while "n/x..y" passes.
    return member.startsWith(u'/') || member.split(u'/').contains(QLatin1String(".."));
}

// Runs a lookup command under its own time limit. A ProcessError becomes no result, but any other
// exception still reaches the caller.
QCoro::Task<std::optional<ProcessResult>> runLookup(QString program, QStringList arguments,
                                                    QHash<QString, QString> environment,
                                                    std::chrono::milliseconds timeLimit, const NodeRuntimeLogger &logger)
{
    try {
        const ProcessOptions options = limitedTo(timeLimit, environment);
        ProcessResult result = co_await runProcess(program, arguments, options);
        co_return result;
    } catch (const ProcessError &error) {
        // A lookup that cannot start or does not end finds nothing, as one
        // that answers with a failure does.
        logger.info(error.description());
        co_return std::nullopt;
    }
}
} // namespace

// Hands the manager out in a shared_ptr, which the coroutines below need for shared_from_this.
std::shared_ptr<NodeRuntimeManager> NodeRuntimeManager::create(Config config)
{
    return std::shared_ptr<NodeRuntimeManager>(new NodeRuntimeManager(std::move(config)));
}

// The logger reads m_config.subsystem and not config, because config has already been moved from.
NodeRuntimeManager::NodeRuntimeManager(Config config)
    : m_config(std::move(config))
    , m_logger(m_config.subsystem)
{
}

// ---- The stream, the cache and scripts

NodeRuntimePreparationStream NodeRuntimeManager::preparationStates()
{
    // The returned stream and the spawned task share the channel, so either may outlive the other.
    auto channel = std::make_shared<NodeRuntimePreparationStream::Channel>();
    // A lambda without captures that takes its state as parameters: the coroutine copies
    // parameters into its frame, whereas the captures of this local lambda would be gone once
    // preparationStates returns.
    auto run = [](std::shared_ptr<NodeRuntimeManager> self,
                  std::shared_ptr<NodeRuntimePreparationStream::Channel> channel) -> QCoro::Task<> {
        try {
            const std::function<void(const NodeRuntimePreparationState &)> onState =
                [channel](const NodeRuntimePreparationState &state) { channel->yield(state); };
            co_await self->runPreparation(onState);
            channel->finish();
        } catch (...) {
            // Every failure, including a probe, download or install error, is logged and passed to
            // the reader through fail instead of ending the task unseen.
            const std::exception_ptr error = std::current_exception();
            self->m_logger.error(QStringLiteral("Failed to prepare Node runtime: ") + errorText(error));
            channel->fail(error);
        }
    };
    // Spawned, not awaited, so the states are produced while the caller reads the stream.
    spawn(run(shared_from_this(), channel), QStringLiteral("NodeRuntimeManager"));
    return NodeRuntimePreparationStream(channel);
}

QCoro::Task<NodeRuntime> NodeRuntimeManager::prepareRuntime()
{
    // Keeps the manager alive while this coroutine is suspended.
    const std::shared_ptr<NodeRuntimeManager> self = shared_from_this();
    // Returned as const: QCoro moves from a plain lvalue, which would empty the cache.
    if (m_cachedRuntime && isExecutableFile(m_cachedRuntime->path))
        co_return std::as_const(*m_cachedRuntime);
    // The work captures only this; self above keeps that pointer valid until the result arrives.
    const SingleFlight<NodeRuntime>::Work work = [this] { return readPreparation(); };
    const NodeRuntime runtime = co_await m_preparing.run(work);
    co_return runtime;
}

QCoro::Task<NodeRuntime> NodeRuntimeManager::readPreparation()
{
    NodeRuntimePreparationStream stream = preparationStates();
    std::optional<NodeRuntime> runtime;
    while (true) {
        // Reads until next gives nothing. When several states carry a runtime, the last one wins.
        const std::optional<NodeRuntimePreparationState> state = co_await stream.next();
        if (!state)
            break;
        m_logger.debug(state->description());
        if (std::optional<NodeRuntime> produced = state->finalRuntime())
            runtime = std::move(produced);
    }
    // A stream that ends with no final runtime counts as no executable found.
    if (!runtime)
        throw NodeManagerError::executableNotFound();
    // Cached only after a whole run, so later prepareRuntime calls skip the search while the file
    // stays executable.
    m_cachedRuntime = runtime;
    co_return std::as_const(*runtime);
}

QCoro::Task<ProcessResult> NodeRuntimeManager::executeScript(QString scriptPath, QStringList arguments)
{
    // Keeps the manager alive across both awaits below.
    const std::shared_ptr<NodeRuntimeManager> self = shared_from_this();
    const NodeRuntime runtime = co_await prepareRuntime();
    // Absolute, as a file URL would be: a path is never taken for an option.
    const QString script = QFileInfo(scriptPath).absoluteFilePath();
    m_logger.info(QStringLiteral("Executing script %1 with Node at %2").arg(script, runtime.path));
    // The script becomes node's first argument, and the caller's arguments follow it in their
    // order.
    arguments.prepend(script);
    // No time limit, so a script may run for as long as it needs.
    const ProcessOptions unlimited;
    const ProcessResult result = co_await runProcess(runtime.path, arguments, unlimited);
    // A nonzero exit is logged but not thrown; the caller reads exitCode from the result.
    if (result.exitCode != 0)
        m_logger.error(QStringLiteral("Node process failed with code %1, stderr: %2")
                           .arg(QString::number(result.exitCode), result.stderr));
    else
        m_logger.debug(QStringLiteral("Node process finished with code 0"));
    co_return result;
}

// ---- Probes and the system search

QStringList NodeRuntimeManager::defaultSearchFolders()
{
    // Tried before PATH, in this order.
    return {QStringLiteral("/home/linuxbrew/.linuxbrew/bin"), QStringLiteral("/usr/local/bin"),
            QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
}

// The application's build architecture in the names that node's process.arch uses, so a system
// node's answer can be compared with it as plain text.
QString NodeRuntimeManager::applicationArchitecture()
{
#if defined(Q_PROCESSOR_X86_64)
    return QStringLiteral("x64");
#elif defined(Q_PROCESSOR_ARM_64)
    return QStringLiteral("arm64");
#elif defined(Q_PROCESSOR_X86_32)
    return QStringLiteral("ia32");
#elif defined(Q_PROCESSOR_ARM_32)
    return QStringLiteral("arm");
#else
    return QSysInfo::buildCpuArchitecture();
#endif
}

// The running machine's name from uname, such as "aarch64" or "x86_64". A failed uname gives empty
// text, which selects the x86_64 archive.
QString NodeRuntimeManager::machineArchitecture()
{
    utsname name{};
    if (uname(&name) != 0)
        return {};
    return QString::fromLocal8Bit(name.machine);
}

// The fixed folders come first, then PATH, with empty entries and repeats dropped and each first
// place kept; (["/a","/b"], "/b:/c::/a") gives "/a:/b:/c".
QString NodeRuntimeManager::whichSearchPath(const QStringList &folders, const QString &pathValue)
{
    QStringList entries;
    for (const QString &entry : (folders.join(u':') + u':' + pathValue).split(u':', Qt::SkipEmptyParts)) {
        if (!entries.contains(entry))
            entries.append(entry);
    }
    return entries.join(u':');
}

namespace {
bool isArm64(const QString &machine)
{
    // Matches by substring, so machine names with "arm64" or "aarch64" both pick the arm64 archive
    // and digest; any other name, empty included, picks x86_64.
    return machine.contains(QLatin1String("arm64")) || machine.contains(QLatin1String("aarch64"));
}
} // namespace

QUrl NodeRuntimeManager::tarballURL(const QString &machine) const
{
    return isArm64(machine) ? m_config.arm64TarballURL : m_config.x86_64TarballURL;
}

QString NodeRuntimeManager::tarballSHA256(const QString &machine) const
{
    return isArm64(machine) ? m_config.arm64TarballSHA256 : m_config.x86_64TarballSHA256;
}

bool NodeRuntimeManager::isAllowedDownload(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QCoro::Task<QString> NodeRuntimeManager::nodeVersion(QString executable) const
{
    const QStringList arguments{QStringLiteral("-v")};
    const ProcessOptions options = limitedTo(m_config.probeTimeLimit);
    const ProcessResult result = co_await runProcess(executable, arguments, options);
    // Only a zero exit with some output counts. Otherwise the error carries stderr, or stdout when
    // stderr is empty.
    if (result.exitCode == 0 && !result.stdout.isEmpty())
        co_return result.stdout.trimmed();
    throw NodeManagerError::invalidVersionOutput(result.stderr.isEmpty() ? result.stdout : result.stderr);
}

QCoro::Task<QString> NodeRuntimeManager::nodeArchitecture(QString executable) const
{
    const QStringList arguments{QStringLiteral("-p"), QStringLiteral("process.arch")};
    const ProcessOptions options = limitedTo(m_config.probeTimeLimit);
    const ProcessResult result = co_await runProcess(executable, arguments, options);
    // Any nonzero exit becomes a NodeProbeError holding that status; the output is trimmed but not
    // checked further.
    if (result.exitCode != 0)
        throw NodeProbeError(executable, result.exitCode);
    co_return result.stdout.trimmed();
}

QCoro::Task<std::optional<QString>> NodeRuntimeManager::whichNode() const
{
    // which gets a PATH of the configured folders followed by the current PATH, so those folders
    // are searched first.
    const QString path = whichSearchPath(m_config.searchFolders, qEnvironmentVariable("PATH"));
    const QStringList arguments{QStringLiteral("node")};
    const QHash<QString, QString> environment{{QStringLiteral("PATH"), path}};
    const std::optional<ProcessResult> result = co_await runLookup(whichProgram, arguments, environment, m_config.lookupTimeLimit, m_logger);
    if (!result || result->exitCode != 0)
        co_return std::nullopt;
    const QString found = result->stdout.trimmed();
    if (found.isEmpty())
        co_return std::nullopt;
    // A relative answer is made absolute against the current folder.
    co_return QFileInfo(found).absoluteFilePath();
}

QCoro::Task<std::optional<QString>> NodeRuntimeManager::loginShellNode() const
{
    // -l and -i make the shell read the user's start-up files, so PATH changes made there are
    // seen; a shell without "command" falls back to which.
    const QStringList arguments{QStringLiteral("-lic"), QStringLiteral("command -v node || which node")};
    const QString shell = loginShell();
    const QHash<QString, QString> environment;
    const std::optional<ProcessResult> result = co_await runLookup(shell, arguments, environment, m_config.lookupTimeLimit, m_logger);
    if (!result || result->exitCode != 0)
        co_return std::nullopt;
    // Start-up files may greet first; the answer is the last absolute path.
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}\\x0B\\x0C\\x85]"));
    std::optional<QString> found;
    // For the output "hello\n/opt/n/bin/node\n" the result is "/opt/n/bin/node"; output with no
    // line starting with "/" gives nothing.
    for (const QString &line : result->stdout.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'/'))
            found = trimmed;
    }
    co_return found;
}

QCoro::Task<std::optional<QString>> NodeRuntimeManager::locateSystemNode() const
{
    std::optional<QString> found = co_await whichNode();
    // The login shell is tried only when which finds nothing.
    if (!found)
        found = co_await loginShellNode();
    co_return found;
}

QCoro::Task<std::optional<NodeRuntime>> NodeRuntimeManager::probeSystemNode() const
{
    const std::optional<QString> found = co_await locateSystemNode();
    if (!found) {
        m_logger.debug(QStringLiteral("System node not found via /usr/bin/which"));
        co_return std::nullopt;
    }
    // A version probe that throws here ends the whole run with that error, not with "not found".
    const QString version = co_await nodeVersion(*found);
    if (!NodeVersion::meetsMinimum(version, m_config.minimumNodeVersion)) {
        m_logger.info(
            QStringLiteral("System node version %1 below required %2").arg(version, m_config.minimumNodeVersion));
        co_return std::nullopt;
    }
    const QString architecture = co_await nodeArchitecture(*found);
    // Compared with the build architecture, so an x64 node is passed over in an arm64 build.
    if (architecture != applicationArchitecture()) {
        m_logger.info(QStringLiteral("System node arch %1 != app arch %2").arg(architecture, applicationArchitecture()));
        co_return std::nullopt;
    }
    co_return NodeRuntime{*found, version, NodeRuntime::Kind::system};
}

// ---- The private copy

QString NodeRuntimeManager::bundledBinDirectory() const
{
    // An empty data location is reported as no executable at all.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty())
        throw NodeManagerError::executableNotFound();
    // The folder is "<data>/<appName>/bin", made when missing; a failed mkpath throws.
    const QString folder = QDir(dataFolder).filePath(m_config.appName + QStringLiteral("/bin"));
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
        throw NodeFileError(QStringLiteral("Could not create the folder ") + folder);
    return folder;
}

QCoro::Task<std::optional<NodeRuntime>> NodeRuntimeManager::existingBundledNode() const
{
    const QString candidate = QDir(bundledBinDirectory()).filePath(QStringLiteral("node"));
    if (!isExecutableFile(candidate))
        co_return std::nullopt;
    const QString version = co_await nodeVersion(candidate);
    // A private copy below the minimum is ignored, which leads the run on to a fresh download.
    if (!NodeVersion::meetsMinimum(version, m_config.minimumNodeVersion))
        co_return std::nullopt;
    co_return NodeRuntime{candidate, version, NodeRuntime::Kind::bundled};
}

QCoro::Task<> NodeRuntimeManager::downloadTarball(QUrl url, QString destination) const
{
    // Code that will run comes over https only: plain http could be altered
    // on the way (this machine excepted, for tests).
    if (!isAllowedDownload(url)) {
        m_logger.error(QStringLiteral("Refusing to download Node.js from %1: only https addresses are allowed")
                           .arg(url.toString(QUrl::FullyEncoded)));
        throw NodeManagerError::downloadFailed(url);
    }

    // Written beside the destination and renamed over it once complete, so
    // an earlier archive is replaced only by a whole new one.
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly))
        throw NodeFileError(QStringLiteral("Could not save the download to %1: %2").arg(destination, file.errorString()));

    QNetworkRequest request(url);
    // An idle limit, not a total one: the transfer stops only after this long with no data.
    request.setTransferTimeout(int(m_config.downloadIdleLimit.count()));
    QNetworkReply *reply = HttpSession::shared().manager()->get(request);
    // deleteLater runs however the task ends, throws included, because the reply may still have
    // queued signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply, [](QNetworkReply *r) { r->deleteLater(); });
    const auto isAccepted = [reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
    };
    bool writeFailed = false;
    // Each chunk is read even when it is dropped, so the body of a non-2xx answer, or what follows
    // a failed write, is thrown away and not saved. A short write aborts the transfer.
    const auto save = [&] {
        const QByteArray bytes = reply->readAll();
        if (!isAccepted() || writeFailed)
            return;
        if (file.write(bytes) != bytes.size()) {
            writeFailed = true;
            reply->abort();
        }
    };
    // The reply is the receiver, so the connection goes away with it.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, save);

    co_await reply;
    // Takes in the bytes that arrived after the last readyRead.
    save();
    if (writeFailed)
        throw NodeFileError(QStringLiteral("Could not save the download to %1: %2").arg(destination, file.errorString()));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status together with an error means no HTTP answer ever arrived, and it is reported as a
    // transport failure.
    if (!status.isValid() && reply->error() != QNetworkReply::NoError)
        throw TransportError(reply->error(), reply->errorString());
    // A status outside 200 to 299, such as 404, is a download failure for that URL.
    if (!isAccepted())
        throw NodeManagerError::downloadFailed(url);
    if (reply->error() != QNetworkReply::NoError) // cut off after a good start
        throw TransportError(reply->error(), reply->errorString());
    // Only commit puts the file at destination; an uncommitted QSaveFile is discarded, so each
    // throw above leaves any earlier archive as it was.
    if (!file.commit())
        throw NodeFileError(QStringLiteral("Could not save the download to %1: %2").arg(destination, file.errorString()));
}

void NodeRuntimeManager::verifyTarball(const QString &archivePath, const QUrl &url,
                                       const QString &expectedSHA256) const
{
    QFile file(archivePath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the whole file, and a failure to open or read it throws.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw NodeFileError(QStringLiteral("Could not read the download %1: %2").arg(archivePath, file.errorString()));
    file.close();
    const QString actual = QString::fromLatin1(hash.result().toHex());
    // The setting is trimmed and lowered to match toHex's lower-case output; "AB12 " and "ab12"
    // compare the same.
    const QString expected = expectedSHA256.trimmed().toLower();
    if (actual == expected)
        return;
    // A mismatching archive is deleted before the error is raised.
    QFile::remove(archivePath);
    m_logger.error(QStringLiteral("Downloaded Node.js archive %1 has SHA-256 %2, expected %3")
                       .arg(archivePath, actual, expected.isEmpty() ? QStringLiteral("(none configured)") : expected));
    throw NodeManagerError::archiveDigestMismatch(url, expected.isEmpty() ? QStringLiteral("none configured") : expected,
                                                  actual);
}

QCoro::Task<> NodeRuntimeManager::checkArchiveMembers(const QString &archivePath) const
{
    // Listed in plain ASCII (other bytes escaped) so that no name escapes the check.
    const QStringList arguments{QStringLiteral("--quoting-style=escape"), QStringLiteral("-tzf"), archivePath};
    // LC_ALL=C keeps tar's listing and escaping byte-based, whatever the user's locale.
    const ProcessOptions options = limitedTo(m_config.extractionTimeLimit, {{QStringLiteral("LC_ALL"), QStringLiteral("C")}});
    const ProcessResult listing = co_await runProcess(tarProgram, arguments, options);
    if (listing.exitCode != 0)
        throw NodeManagerError::extractionFailed(listing.stderr.isEmpty() ? listing.stdout : listing.stderr);
    // Each line is one member; "node-v/bin/node" passes, while "/etc/x" or "a/../../b" stops the
    // install before anything is unpacked.
    for (const QString &member : listing.stdout.split(u'\n', Qt::SkipEmptyParts)) {
        if (leavesFolder(member))
            throw NodeManagerError::extractionFailed(QStringLiteral("the member ") + member
                                                     + QStringLiteral(" would be written outside its folder"));
    }
}

QCoro::Task<QString> NodeRuntimeManager::installNodeFromTarball(QString archivePath, QString binDirectory) const
{
    // A fresh sibling of bin, "<data>/<appName>/node-tmp-<UUID>", since cleanPath folds "bin/..";
    // each install unpacks into its own folder.
    const QString unpackFolder = QDir::cleanPath(binDirectory + QStringLiteral("/../node-tmp-")
                                                 + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!QDir().mkpath(unpackFolder))
        throw NodeFileError(QStringLiteral("Could not create the folder ") + unpackFolder);

    // Checked before extraction, because tar -x would write the members as it goes.
    co_await checkArchiveMembers(archivePath);
    const QStringList arguments{QStringLiteral("-xzf"), archivePath, QStringLiteral("-C"), unpackFolder};
    const ProcessOptions options = limitedTo(m_config.extractionTimeLimit);
    const ProcessResult extraction = co_await runProcess(tarProgram, arguments, options);
    if (extraction.exitCode != 0)
        throw NodeManagerError::extractionFailed(extraction.stderr.isEmpty() ? extraction.stdout : extraction.stderr);

    // An archive that unpacks nothing at all is reported like one with no node in it.
    if (!QFileInfo(unpackFolder).isDir())
        throw NodeManagerError::nodeBinaryNotFoundInArchive(archivePath);
    const std::optional<QString> found = findNodeExecutable(unpackFolder);
    if (!found)
        throw NodeManagerError::nodeBinaryNotFoundInArchive(archivePath);

    const QString destination = QDir(binDirectory).filePath(QStringLiteral("node"));
    const QFileInfo existing(destination);
    // An existing file, or a link even when dangling, is removed first because QFile::copy does
    // not overwrite.
    if ((existing.exists() || existing.isSymLink()) && !QFile::remove(destination))
        throw NodeFileError(QStringLiteral("Could not remove ") + destination);
    if (!QFile::copy(*found, destination))
        throw NodeFileError(QStringLiteral("Could not copy %1 to %2").arg(*found, destination));
    // The unpacked tree goes once the executable has been copied out of it.
    QDir(unpackFolder).removeRecursively();
    // rwxr-xr-x, so the copy runs whatever mode the archive gave it.
    if (!QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther))
        throw NodeFileError(QStringLiteral("Could not set the permissions of ") + destination);
    co_return destination;
}

// ---- The run

QCoro::Task<NodeRuntime> NodeRuntimeManager::runPreparation(
    std::function<void(const NodeRuntimePreparationState &)> onState)
{
    // Awaited before any state is reported; the turn lives until this coroutine returns or throws.
    const SerialGate::Turn turn = co_await m_runs.enter();

    onState(NodeRuntimePreparationState::checkingSystemNode());
    m_logger.debug(QStringLiteral("Checking for system Node.js"));
    const std::optional<NodeRuntime> system = co_await probeSystemNode();
    // A system node that passes both checks ends the run after two states, with nothing installed.
    if (system) {
        m_logger.info(QStringLiteral("Using system Node.js at %1 (%2)").arg(system->path, system->version));
        onState(NodeRuntimePreparationState::systemNodeFound(system->path, system->version));
        onState(NodeRuntimePreparationState::systemNodeAccepted(*system));
        co_return *system;
    }
    m_logger.info(QStringLiteral("System Node.js not available or below required version"));
    onState(NodeRuntimePreparationState::systemNodeNotFound());
    onState(NodeRuntimePreparationState::checkingBundledNode());
    m_logger.debug(QStringLiteral("Checking bundled Node.js in Application Support"));

    const std::optional<NodeRuntime> existing = co_await existingBundledNode();
    // A private copy that answers "-v" and meets the minimum is used as it is, without any
    // download.
    if (existing) {
        m_logger.info(QStringLiteral("Using existing bundled Node.js at %1 (%2)").arg(existing->path, existing->version));
        onState(NodeRuntimePreparationState::bundledNodeFound(*existing));
        onState(NodeRuntimePreparationState::bundledReady(*existing));
        co_return *existing;
    }
    m_logger.info(QStringLiteral("Bundled Node.js not found or invalid"));
    onState(NodeRuntimePreparationState::bundledNodeNotFound());

    // The archive and its digest are picked from the same machine name, so the two always belong
    // together.
    const QString machine = machineArchitecture();
    const QUrl url = tarballURL(machine);
    m_logger.info(QStringLiteral("Downloading Node.js tarball for fallback from ") + url.toString(QUrl::FullyEncoded));
    onState(NodeRuntimePreparationState::downloading(url));
    const QString folder = bundledBinDirectory();
    // A fixed name, so each download replaces the archive in place.
    const QString archive = QDir(folder).filePath(QStringLiteral("node.tar.gz"));
    co_await downloadTarball(url, archive);
    onState(NodeRuntimePreparationState::downloadFinished(archive));
    m_logger.debug(QStringLiteral("Node.js tarball downloaded to ") + archive);
    // Verified before anything is unpacked; a mismatch deletes the archive and throws.
    verifyTarball(archive, url, tarballSHA256(machine));

    onState(NodeRuntimePreparationState::extracting());
    m_logger.debug(QStringLiteral("Extracting Node.js tarball"));
    const QString executable = co_await installNodeFromTarball(archive, folder);
    const QString version = co_await nodeVersion(executable);
    m_logger.info(QStringLiteral("Bundled Node.js installed at %1 (version: %2)").arg(executable, version));
    // The newly installed copy is checked as well, and a version below the minimum fails the run
    // with versionTooLow.
    if (!NodeVersion::meetsMinimum(version, m_config.minimumNodeVersion)) {
        m_logger.error(QStringLiteral("Bundled Node.js version %1 < required %2").arg(version, m_config.minimumNodeVersion));
        throw NodeManagerError::versionTooLow(version, m_config.minimumNodeVersion);
    }
    // The archive is removed only after the installed copy passes the version check.
    QFile::remove(archive);
    const NodeRuntime runtime{executable, version, NodeRuntime::Kind::bundled};
    onState(NodeRuntimePreparationState::bundledReady(runtime));
    co_return runtime;
}
