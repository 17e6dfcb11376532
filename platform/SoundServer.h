#pragma once

#include <QAudio>
#include <QString>

#include <chrono>
#include <functional>

class QObject;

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
//
// So a loss is not final until that retry has come: from the first sign of
// it (a stream that stops or cannot open for want of a connection) until
// Qt has tried again, the connection counts as reconnecting; then one probe
// tells whether it is back or lost for good.
class SoundServer
{
public:
    // From a loss to Qt's one retry.
    static constexpr std::chrono::milliseconds retryDelay{3000};

    // "The connection to the sound server was lost": a stream stopped.
    static QString lostConnectionText();
    // The same, with what brings sound back: a stream could not open after
    // Qt's retry.
    static QString restartText();
    // The same, while Qt's retry is still to come.
    static QString reconnectingText();

    // Makes the main thread the connection's owner, once, by opening and
    // closing a silent stream there. Call it on the main thread before a
    // stream opens on another thread.
    static void connectOnMainThread();

    // Whether a stream can open now, tried with a silent one on the main
    // thread (with no device to try, true); no is a sign of a lost
    // connection.
    static bool isConnected();

    // Whether a lost connection waits for Qt's retry. Main thread.
    static bool isReconnecting();
    // Runs `then` on the main thread, while `context` lives, once Qt's retry
    // has come and whether it brought the connection back is known; soon
    // when no retry is to come. Main thread.
    static void whenReconnected(QObject *context, std::function<void()> then);

    // Why `stream` ("The audio input \"Mic\"") could not be opened (main
    // thread), or stopped while it ran (any thread), with `error`; a
    // FatalError also counts as a sign of a lost connection.
    static QString openFailed(const QString &stream, QAudio::Error error);
    static QString stopped(const QString &stream, QAudio::Error error);
};
