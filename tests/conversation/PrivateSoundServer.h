#pragma once

#include "support/HelperProcess.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A PulseAudio server of one test's own, with a silent speaker "speaker"
// and a sine-wave microphone "mic", its socket and state in a folder of its
// own: the test can end it and start it again while the server that the
// other tests share stays up. Point the process at it (usePrivately())
// before anything in it uses audio: its connection looks the address up as
// it connects. The daemon and its folder end with the test process, however
// that ends.
class PrivateSoundServer
{
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // Starts the daemon and waits until it offers its microphone; false
    // (with the daemon's log in error()) when it does not.
    bool start();
    // Ends the daemon and waits until it has exited.
    bool stop();
    bool isRunning() const { return m_daemon.isRunning(); }

    // Makes this process's clients (its own connection, pactl) use this server.
    void usePrivately() const;
    // "unix:<folder>/native"
    QString address() const;
    // The folder that holds the daemon's socket and state while it runs.
    QString folder() const { return m_folder.path(); }
    // What a crash of the test would leave running: the daemon, and the
    // shell that ends it with the test.
    qint64 daemonId() const { return m_daemon.programId(); }
    qint64 guardId() const { return m_daemon.processId(); }
    // pactl against this server: its output, or nothing when it failed.
    std::optional<QString> pactl(const QStringList &arguments) const;
    // Closes the socket that clients connect through and opens it again at
    // once: to every client the server went away and is back straight away.
    bool reopen() const;
    // Stops the daemon where it stands, as a server that hangs, and lets it
    // go on.
    bool pause() const;
    bool resume() const;
    // Takes the microphone away: the server offers none.
    bool removeMicrophone() const;
    QString error() const { return m_error; }

private:
    // A file of the daemon's runtime folder.
    QString runtimePath(const QString &name) const;
    // The socket that stays open for reopen().
    QString controlAddress() const;
    // The index of the first module named `module` whose arguments hold
    // `with` (or lack "socket=" when `with` is empty).
    std::optional<QString> moduleIndex(const QString &module, const QString &with) const;
    static std::optional<QString> pactl(const QString &server, const QStringList &arguments);

    QTemporaryDir m_folder;
    HelperProcess m_daemon;
    QString m_error;
};
