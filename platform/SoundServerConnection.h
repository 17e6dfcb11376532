#pragma once

#include "AudioDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

struct pa_context;

// The program's connection to the sound server (PulseAudio, or a server that
// speaks its protocol), run by libpulse on a thread of its own. Nothing here
// waits for the server: connect() asks and returns, and what comes of it
// reaches the handlers on the main thread, in order. Made, used and destroyed
// on the main thread; streams make their calls into libpulse under a Lock.
class SoundServerConnection
{
public:
    struct Devices
    {
        QList<AudioDevice> inputs; // microphones: sources that are no speaker's monitor
        QList<AudioDevice> outputs;
        QByteArray defaultInput;
        QByteArray defaultOutput;
    };
    struct Handlers
    {
        // Connected and the devices listed; again whenever they change.
        std::function<void(const Devices &)> listed;
        // The connection could not be made, or was lost: libpulse's error.
        std::function<void(int error)> ended;
    };

    explicit SoundServerConnection(Handlers handlers);
    ~SoundServerConnection();
    SoundServerConnection(const SoundServerConnection &) = delete;
    SoundServerConnection &operator=(const SoundServerConnection &) = delete;

    // Drops the connection there is and connects anew (starting the server
    // where the system's settings let it be started on demand).
    void connect();
    // Drops it: its streams end, and the handlers hear nothing more of it.
    void disconnect();

    // libpulse's words for one of its errors.
    static QString errorText(int error);

    // The loop's lock, held while it lives; never taken on the loop's thread.
    class Lock
    {
    public:
        explicit Lock(SoundServerConnection &connection);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;
        // Null without a connection.
        pa_context *context() const;

    private:
        SoundServerConnection &m_connection;
    };

private:
    struct Private;
    std::unique_ptr<Private> d;
};
