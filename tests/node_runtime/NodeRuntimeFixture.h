#pragma once

#include "node_runtime/NodeRuntimeManager.h"
#include "node_runtime/NodeRuntimePreparationStream.h"

#include <QHash>
#include <QHttpServer>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <memory>

// One log line of the manager's category.
struct LoggedLine
{
    QtMsgType level;
    QString text;
};

// Collects the lines of the runtime manager's log category while it exists.
class RuntimeLogRecorder
{
public:
    RuntimeLogRecorder();
    ~RuntimeLogRecorder();
    RuntimeLogRecorder(const RuntimeLogRecorder &) = delete;
    RuntimeLogRecorder &operator=(const RuntimeLogRecorder &) = delete;

    QList<LoggedLine> lines() const;
    bool contains(QtMsgType level, const QString &text) const; // a line of that level with exactly that text
    bool containsStart(QtMsgType level, const QString &start) const;
};

// Serves release archives by name under /dist/ and counts the requests.
class TarballServer
{
public:
    TarballServer();
    QUrl url(const QString &name) const;
    void serve(const QString &name, const QByteArray &bytes) { m_files.insert(name, bytes); }
    // The SHA-256 (hex) of what is served under the name; empty for nothing.
    QString sha256(const QString &name) const;
    int requests() const { return m_requests; }

private:
    QHttpServer m_http;
    quint16 m_port = 0;
    QHash<QString, QByteArray> m_files;
    int m_requests = 0;
};

// What a preparation stream delivered before it ended.
struct StreamReading
{
    QList<NodeRuntimePreparationState> states;
    std::exception_ptr error;

    QList<NodeRuntimePreparationState::Kind> kinds() const;
    std::optional<NodeRuntime> lastRuntime() const;
    QString errorText() const;
};

StreamReading readToEnd(NodeRuntimePreparationStream stream);

// A scratch machine for the runtime manager: PATH holds only gzip (for tar)
// and the folders a test adds, SHELL is a login shell that finds nothing, the
// private folder is empty, and archives are served from loopback.
class NodeRuntimeFixture : public ::testing::Test
{
protected:
    static const QString x64Archive;
    static const QString arm64Archive;

    void SetUp() override;
    void TearDown() override;

    QString path(const QString &relative) const { return m_root.filePath(relative); }
    QString appFolder() const; // <data>/murrowvane
    QString binFolder() const { return appFolder() + QStringLiteral("/bin"); }

    // A shell script (mode 0755), made with its folders.
    QString writeScript(const QString &file, const QString &body) const;
    // A fake "node" at <folder>/node: answers "-v" with version, "-p
    // process.arch" with arch, runs anything else with /bin/sh, and appends
    // a line to <folder>/node.calls on every start.
    QString writeFakeNode(const QString &folder, const QString &version,
                          const QString &arch = NodeRuntimeManager::applicationArchitecture()) const;
    int callsOf(const QString &folder) const;
    void addToPath(const QString &folder) const;
    void setLoginShell(const QString &body) const;

    // tar -czf of the given folder's entries (run in that folder).
    QByteArray archiveOf(const QString &folder, const QStringList &members = {QStringLiteral(".")},
                         const QStringList &options = {}) const;
    // A release archive whose node-v24.11.1-linux-x64/bin/node reports version.
    QByteArray releaseArchive(const QString &version) const;

    // Trusts the archives served at this moment: their digests are configured.
    std::shared_ptr<NodeRuntimeManager> makeManager(const QString &minimum = QStringLiteral("18.0.0"));
    // Serves a good release archive under both architectures' names.
    void serveRelease(const QString &version = QStringLiteral("v24.11.1"));

    QTemporaryDir m_root;
    TarballServer m_server;
    RuntimeLogRecorder m_log;

private:
    QByteArray m_savedPath;
    QByteArray m_savedShell;
    mutable int m_archives = 0;
};
