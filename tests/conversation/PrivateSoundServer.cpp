#include "PrivateSoundServer.h"

#include "SpeechTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

PrivateSoundServer::PrivateSoundServer()
{
    QDir(m_folder.path()).mkpath(QStringLiteral("runtime"));
    QDir(m_folder.path()).mkpath(QStringLiteral("state"));
    QFile::setPermissions(m_folder.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
}

PrivateSoundServer::~PrivateSoundServer()
{
    stop();
}

QString PrivateSoundServer::address() const
{
    return QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("runtime/native"));
}

void PrivateSoundServer::usePrivately() const
{
    qputenv("PULSE_SERVER", address().toLocal8Bit());
}

bool PrivateSoundServer::start()
{
    if (isRunning())
        return true;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder.filePath(QStringLiteral("state")));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    // The shared server holds the session bus's PulseAudio name.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                    QStringLiteral("--log-target=stderr"),
                    QStringLiteral("--load=module-null-sink sink_name=speaker sink_properties=device.description=Speaker"),
                    QStringLiteral("--load=module-sine-source source_name=mic frequency=440 "
                                   "source_properties=device.description=Microphone"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1")});
    if (!m_daemon.waitForStarted()) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_daemon.errorString();
        return false;
    }
    const bool ready = waitUntil([this] {
        const std::optional<QString> sources = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
        return (sources && sources->contains(QLatin1String("\tmic\t"))) || !isRunning();
    });
    if (!ready || !isRunning() || !pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")})
        || !pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")})) {
        m_error = QStringLiteral("pulseaudio did not offer its microphone:\n") + QString::fromLocal8Bit(m_daemon.readAll());
        stop();
        return false;
    }
    return true;
}

bool PrivateSoundServer::stop()
{
    if (!isRunning())
        return true;
    m_daemon.terminate();
    return m_daemon.waitForFinished(20000);
}

std::optional<QString> PrivateSoundServer::pactl(const QStringList &arguments) const
{
    return ::pactl(QStringList{QStringLiteral("--server=") + address()} + arguments);
}
