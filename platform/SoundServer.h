#pragma once

#include <QAudio>
#include <QString>

// The process's connection to the sound server, as Qt's PulseAudio backend
// keeps it, and how its streams' failures are told.
//
// Qt keeps one connection for the whole process, owned by the thread that
// opened the first stream. When the server goes away, that thread's event
// loop stops every stream and tries to connect again once, three seconds
// later. Owned by a worker thread that has ended since, the loss goes
// unnoticed (streams keep reading a dead connection) and is never tried
// again; a connection that the one retry does not bring back stays lost
// until the process ends. A stream that fails with QAudio::FatalError has
// no connection.
class SoundServer
{
public:
    // "The connection to the sound server was lost": a stream stopped.
    static QString lostConnectionText();
    // The same, with what brings sound back: a stream could not open.
    static QString restartText();

    // Makes the main thread the connection's owner, once, by opening and
    // closing a silent stream there. Call it on the main thread before a
    // stream opens on another thread.
    static void connectOnMainThread();

    // Whether a stream can open now, tried with a silent one on the main
    // thread. With no device to try, true.
    static bool isConnected();

    // Why `stream` ("The audio input \"Mic\"") could not be opened, or
    // stopped while it ran, with `error`.
    static QString openFailureText(const QString &stream, QAudio::Error error);
    static QString stopText(const QString &stream, QAudio::Error error);
};
