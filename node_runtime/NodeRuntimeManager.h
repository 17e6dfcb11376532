#pragma once

#include "NodeRuntime.h"
#include "NodeRuntimeLogger.h"
#include "NodeRuntimePreparationState.h"
#include "NodeRuntimePreparationStream.h"
#include "ProcessResult.h"
#include "SerialGate.h"

#include "platform/SingleFlight.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Finds a Node.js on the system that is new enough and built for this
// machine, or downloads and installs a private copy into the user's data
// folder, and runs script files with it.
//
// Main thread only; child processes and the download are awaited without
// blocking it. Preparation runs take turns (a second one starts when the first
// has ended), so two runs never install into the same folder at once. Made
// through create(): every running operation keeps the manager alive.
class NodeRuntimeManager : public std::enable_shared_from_this<NodeRuntimeManager>
{
public:
    // Where `which` looks before the user's own PATH: the usual install folders.
    static QStringList defaultSearchFolders();

    struct Config
    {
        QString appName;            // the private copy lives in <user data folder>/<appName>/bin
        QString minimumNodeVersion; // e.g. "18.0.0"
        QUrl arm64TarballURL;       // release archive for arm64 machines
        QUrl x86_64TarballURL;      // for any other machine
        // The archives' SHA-256 digests (hex): a download that differs is
        // refused before anything of it is unpacked.
        QString arm64TarballSHA256;
        QString x86_64TarballSHA256;
        QString subsystem;          // the log category is "<subsystem>.NodeRuntime"
        // Where `which` looks before the user's own PATH.
        QStringList searchFolders = defaultSearchFolders();
        // Bounds on children that could hang (an interactive shell's start-up
        // files, an arbitrary "node" on the search path, tar) and on a stalled
        // download; scripts run as long as they like.
        std::chrono::milliseconds lookupTimeLimit = std::chrono::seconds(15);
        std::chrono::milliseconds probeTimeLimit = std::chrono::seconds(30);
        std::chrono::milliseconds extractionTimeLimit = std::chrono::minutes(10);
        std::chrono::milliseconds downloadIdleLimit = std::chrono::seconds(60);
    };

    static std::shared_ptr<NodeRuntimeManager> create(Config config);
    NodeRuntimeManager(const NodeRuntimeManager &) = delete;
    NodeRuntimeManager &operator=(const NodeRuntimeManager &) = delete;

    const Config &config() const { return m_config; }
    const NodeRuntimeLogger &logger() const { return m_logger; }

    // Starts a preparation run at once and returns its states. Every call is
    // a run of its own; reading it does not fill the cached runtime.
    NodeRuntimePreparationStream preparationStates();
    // The cached runtime while its file is still executable, else the result
    // of a new run (which is then cached). Concurrent calls share one run.
    QCoro::Task<NodeRuntime> prepareRuntime();
    // Runs the script with the prepared runtime, in the application's
    // working folder and environment, without a time limit. A non-zero exit
    // status is returned, not thrown.
    QCoro::Task<ProcessResult> executeScript(QString scriptPath, QStringList arguments);

    // The building blocks of a run.
    // This build's processor as Node.js names it ("x64", "arm64", ...).
    static QString applicationArchitecture();
    // The machine field of uname ("x86_64", "aarch64", ...).
    static QString machineArchitecture();
    // The folders, then the entries of pathValue, without empty entries or repeats.
    static QString whichSearchPath(const QStringList &folders, const QString &pathValue);
    QUrl tarballURL(const QString &machine) const;
    QString tarballSHA256(const QString &machine) const;
    // Archives come over https only; plain http only from this machine (tests).
    static bool isAllowedDownload(const QUrl &url);

    QCoro::Task<QString> nodeVersion(QString executable) const;
    QCoro::Task<QString> nodeArchitecture(QString executable) const;
    QCoro::Task<std::optional<QString>> whichNode() const;
    QCoro::Task<std::optional<QString>> loginShellNode() const;
    QCoro::Task<std::optional<QString>> locateSystemNode() const;
    QCoro::Task<std::optional<NodeRuntime>> probeSystemNode() const;
    // <user data folder>/<appName>/bin, made when missing.
    QString bundledBinDirectory() const;
    QCoro::Task<std::optional<NodeRuntime>> existingBundledNode() const;
    QCoro::Task<> downloadTarball(QUrl url, QString destination) const;
    // Throws archiveDigestMismatch (and removes the file) unless the file's
    // SHA-256 is the expected one.
    void verifyTarball(const QString &archivePath, const QUrl &url, const QString &expectedSHA256) const;
    // Unpacks the archive beside the folder and copies its "node" into the
    // folder with mode 0755; returns the copy's path.
    QCoro::Task<QString> installNodeFromTarball(QString archivePath, QString binDirectory) const;
    // One whole preparation; reports each state to onState as it happens.
    QCoro::Task<NodeRuntime> runPreparation(std::function<void(const NodeRuntimePreparationState &)> onState);

private:
    explicit NodeRuntimeManager(Config config);

    QCoro::Task<NodeRuntime> readPreparation();
    QCoro::Task<> checkArchiveMembers(const QString &archivePath) const;

    const Config m_config;
    const NodeRuntimeLogger m_logger;
    std::optional<NodeRuntime> m_cachedRuntime;
    SingleFlight<NodeRuntime> m_preparing;
    SerialGate m_runs;
};
