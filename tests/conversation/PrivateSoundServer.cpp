/*
 * Runs a pulseaudio daemon as the child in m_daemon, with its runtime and state folders inside the
 * temporary folder m_folder, and drives it through one pactl process per request. start() gives it
 * a null sink, a sine source and two sockets: the default one under runtime, which address() names
 * for clients, and runtime/control for the calls made here. reopen() and removeMicrophone() change
 * modules over the control socket, so they keep working while the client socket is closed.
 */
#include "PrivateSoundServer.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>

PrivateSoundServer::PrivateSoundServer() = default;

PrivateSoundServer::~PrivateSoundServer()
{
    stop();
}

QString PrivateSoundServer::runtimePath(const QString &name) const
{
    return m_folder.filePath(QStringLiteral("runtime/") + name);
}

QString PrivateSoundServer::address() const
{
    return QStringLiteral("unix:") + runtimePath(QStringLiteral("native"));
}

QString PrivateSoundServer::controlAddress() const
{
    return QStringLiteral("unix:") + runtimePath(QStringLiteral("control"));
}

void PrivateSoundServer::usePrivately() const
{
    // Child processes started afterwards inherit this address too, which is why start() removes
    // PULSE_SERVER from the daemon's environment.
    qputenv("PULSE_SERVER", address().toLocal8Bit());
}

bool PrivateSoundServer::start()
{
    if (isRunning())
        return true;
    // The folder goes with the daemon each time it ends.
    const QString runtime = m_folder.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QDir(m_folder.path()).mkpath(QStringLiteral("state"));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder.filePath(QStringLiteral("state")));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    // No session bus: the shared server holds the bus's PulseAudio name, and
    // without an address libdbus would start a bus of its own through the X
    // display (with dbus-x11), one that every test on that display shares
    // and that outlives them. A bus it cannot reach is no bus at all.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("no-bus")));
    environment.remove(QStringLiteral("DISPLAY"));
    // --daemonize=no keeps the daemon as the child that m_daemon tracks, --exit-idle-time=-1 keeps
    // it up with no clients, and -n skips the default configuration so only the listed modules
    // load.
    if (!m_daemon.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                         QStringLiteral("--log-target=stderr"),
                         QStringLiteral("--load=module-null-sink sink_name=speaker "
                                        "sink_properties=device.description=Speaker"),
                         QStringLiteral("--load=module-sine-source source_name=mic frequency=440 "
                                        "source_properties=device.description=Microphone"),
                         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1"),
                         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                             + runtimePath(QStringLiteral("control"))},
                        environment, m_folder.path())) {
        m_error = m_daemon.error();
        return false;
    }
    // The poll also ends when the daemon exits, so a daemon that dies does not cost the whole
    // wait; the tabs around mic keep a source such as mic2 from matching.
    const bool ready = waitUntil([this] {
        const std::optional<QString> sources = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
        return (sources && sources->contains(QLatin1String("\tmic\t"))) || !isRunning();
    });
    // The output is read into m_error before stop(), and stop() ensures a failed start leaves no
    // daemon running.
    if (!ready || !isRunning() || !pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")})
        || !pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")})) {
        m_error = QStringLiteral("pulseaudio did not offer its microphone:\n") + m_daemon.readOutput();
        stop();
        return false;
    }
    return true;
}

bool PrivateSoundServer::stop()
{
    return m_daemon.stop();
}

std::optional<QString> PrivateSoundServer::pactl(const QStringList &arguments) const
{
    return pactl(address(), arguments);
}

// Output counts only after a normal exit with code 0 within 10 s, and otherwise the result is
// nullopt; an empty output is still a value.
std::optional<QString> PrivateSoundServer::pactl(const QString &server, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + server} + arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<QString> PrivateSoundServer::moduleIndex(const QString &module, const QString &with) const
{
    const std::optional<QString> modules =
        pactl(controlAddress(), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
    if (!modules)
        return std::nullopt;
    // "<index>\t<module>\t<arguments>"
    for (const QString &line : modules->split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 3 || fields[1] != module)
            continue;
        // An empty `with` picks the client socket: its arguments "auth-anonymous=1" lack
        // "socket=", while the control socket's arguments hold "socket=<folder>/runtime/control".
        if (with.isEmpty() ? !fields[2].contains(QLatin1String("socket=")) : fields[2].contains(with))
            return fields[0];
    }
    return std::nullopt;
}

bool PrivateSoundServer::reopen() const
{
    // The socket of clients, not the one pactl uses here.
    const QString module = QStringLiteral("module-native-protocol-unix");
    const std::optional<QString> index = moduleIndex(module, QString());
    // Both steps go over the control socket. The reloaded module has no socket= argument, so it
    // listens again at the default path. Nothing is loaded if unloading fails.
    return index && pactl(controlAddress(), {QStringLiteral("unload-module"), *index})
           && pactl(controlAddress(), {QStringLiteral("load-module"), module, QStringLiteral("auth-anonymous=1")});
}

bool PrivateSoundServer::pause() const
{
    // A positive id is required because kill() with 0 signals the caller's process group, and with
    // -1 it signals every process the caller may signal.
    return daemonId() > 0 && ::kill(pid_t(daemonId()), SIGSTOP) == 0;
}

bool PrivateSoundServer::resume() const
{
    return daemonId() > 0 && ::kill(pid_t(daemonId()), SIGCONT) == 0;
}

bool PrivateSoundServer::removeMicrophone() const
{
    // The trailing space keeps a source whose name only starts with "mic" from matching; the
    // daemon's own line has " frequency=440" right after the name.
    const std::optional<QString> index =
        moduleIndex(QStringLiteral("module-sine-source"), QStringLiteral("source_name=mic "));
    return index && pactl(controlAddress(), {QStringLiteral("unload-module"), *index});
}
