#pragma once

#include <QAudio>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QObject;

// The process's connection to the sound server, as Qt's PulseAudio backend
// keeps it, and how its streams' failures are told.
//
// Qt keeps its connections for the whole process, owned by the thread that
// made them. When the server goes away, that thread's event loop stops
// every stream and tries to connect again once, three seconds later; a
// connection that this retry does not bring back, or that could not be
// made in the first place, stays lost until the process ends. A stream
// that fails with QAudio::FatalError has no connection.
//
// Qt tells none of this while no stream runs, so a connection of the
// program's own watches the server beside Qt's: it is lost at the same
// moment. From a loss until Qt's retry has come the connection counts as
// reconnecting; then one probe tells whether it is back or lost for good.
// Everything here runs on the main thread.
class SoundServer
{
public:
    // From a loss to Qt's one retry.
    static constexpr std::chrono::milliseconds retryDelay{3000};

    // "The connection to the sound server was lost": a stream stopped.
    static QString lostConnectionText();
    // The same, with what brings sound back: no retry is to come.
    static QString restartText();
    // The same, while Qt's retry is still to come.
    static QString reconnectingText();

    // Connects, once: the program's watch, then Qt's connections, so that
    // they belong to the main thread. Call it before anything uses audio (a
    // list of devices included). Streams live on the main thread too: Qt
    // releases a lost connection there, and a stream on another thread
    // could be inside the sound library at that moment.
    static void connectOnMainThread();

    // Whether a stream can open now, tried with a silent one (without a
    // device to try, whether the server is there and has none); no is a
    // sign of a lost connection.
    static bool isConnected();
    // Whether a lost connection waits for Qt's retry.
    static bool isReconnecting();
    // What keeps sound off as far as is known: nothing while connected,
    // else reconnectingText() or restartText().
    static QString connectionProblem();
    // Why no device of a kind is listed: `missing` ("No audio output device
    // is available") while the server is there with none, else the
    // connection's problem.
    static QString whyNoDevice(const QString &missing);
    // Runs `then` on the main thread, while `context` lives, once Qt's retry
    // has come and whether it brought the connection back is known; soon
    // when no retry is to come.
    static void whenReconnected(QObject *context, std::function<void()> then);

    // Why `stream` ("The audio input \"Mic\"") could not be opened, or
    // stopped while it ran, with `error`; a FatalError also counts as a sign
    // of a lost connection.
    static QString openFailed(const QString &stream, QAudio::Error error);
    static QString stopped(const QString &stream, QAudio::Error error);

    // Stops a stream (QAudioSource, QAudioSink) and deletes it from the event
    // loop. Deleted while still active, a source handles a read it had
    // queued after closing its stream, which aborts inside PulseAudio; and a
    // stream's destructor runs the event loop, which must not happen inside
    // the caller's step.
    template<typename Stream>
    static void close(std::unique_ptr<Stream> stream)
    {
        stream->disconnect();
        stream->stop();
        stream.release()->deleteLater();
    }
};
