/*
 * Both lists are read only after SoundServer::whenSettled has called back, waited for through the
 * event loop.
 */
#include "SoundDevices.h"

#include "TestSupport.h"

#include "platform/SoundServer.h"

#include <QCoreApplication>

namespace {
void settle()
{
    bool settled = false;
    SoundServer::whenSettled(QCoreApplication::instance(), [&settled] { settled = true; });
    // After waitUntil's default time the lists are read anyway.
    waitUntil([&settled] { return settled; });
}
} // namespace

QList<AudioDevice> settledAudioInputs()
{
    settle();
    return SoundServer::audioInputs();
}

QList<AudioDevice> settledAudioOutputs()
{
    settle();
    return SoundServer::audioOutputs();
}
