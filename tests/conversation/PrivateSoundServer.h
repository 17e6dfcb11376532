#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// A PulseAudio server of one test's own, with a silent speaker "speaker"
// and a sine-wave microphone "mic", its socket and state in a folder of its
// own: the test can end it and start it again while the server that the
// other tests share stays up. Point the process at it (usePrivately())
// before anything in it uses audio: Qt's backend connects once.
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
    bool isRunning() const { return m_daemon.state() != QProcess::NotRunning; }

    // Makes this process's clients (Qt's backend, pactl) use this server.
    void usePrivately() const;
    // "unix:<folder>/native"
    QString address() const;
    // pactl against this server: its output, or nothing when it failed.
    std::optional<QString> pactl(const QStringList &arguments) const;
    QString error() const { return m_error; }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_error;
};
