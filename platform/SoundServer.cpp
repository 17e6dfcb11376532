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

bool SoundServer::isConnected()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // The backend refuses to open a stream without a connection before it
    // looks at the device, so any device will do.
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    if (!outputs.isEmpty()) {
        QAudioSink sink(outputs.first(), outputs.first().preferredFormat());
        const bool opened = sink.start() != nullptr;
        const QAudio::Error error = sink.error();
        sink.stop();
        return opened || error != QAudio::FatalError;
    }
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (!inputs.isEmpty()) {
        QAudioSource source(inputs.first(), inputs.first().preferredFormat());
        const bool opened = source.start() != nullptr;
        const QAudio::Error error = source.error();
        source.stop();
        return opened || error != QAudio::FatalError;
    }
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
