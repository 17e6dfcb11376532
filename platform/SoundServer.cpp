#include "SoundServer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>

QString SoundServer::lostConnectionText()
{
    return QStringLiteral("The connection to the sound server was lost");
}

QString SoundServer::restartText()
{
    return lostConnectionText() + QStringLiteral(". Restart Murrowvane to use the microphone and speech again.");
}

namespace {
// Whether a stream of this kind on `device` reaches the server: it opens, or
// fails for a reason of the device's. Without a connection the backend
// refuses it with FatalError before it looks at the device, so any device
// will do.
template<typename Stream>
bool reachesServer(const QAudioDevice &device)
{
    Stream stream(device, device.preferredFormat());
    const bool opened = stream.start() != nullptr;
    const QAudio::Error error = stream.error();
    stream.stop();
    return opened || error != QAudio::FatalError;
}
} // namespace

bool SoundServer::isConnected()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs(); !outputs.isEmpty())
        return reachesServer<QAudioSink>(outputs.first());
    if (const QList<QAudioDevice> inputs = QMediaDevices::audioInputs(); !inputs.isEmpty())
        return reachesServer<QAudioSource>(inputs.first());
    return true;
}

void SoundServer::connectOnMainThread()
{
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    isConnected();
}

QString SoundServer::openFailureText(const QString &stream, QAudio::Error error)
{
    if (error == QAudio::FatalError)
        return restartText();
    return QStringLiteral("%1 could not be opened (error %2)").arg(stream).arg(int(error));
}

QString SoundServer::stopText(const QString &stream, QAudio::Error error)
{
    if (error == QAudio::FatalError)
        return lostConnectionText();
    return QStringLiteral("%1 stopped (error %2)").arg(stream).arg(int(error));
}
