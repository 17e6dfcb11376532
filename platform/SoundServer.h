#pragma once

#include "AudioDevice.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>

class QObject;
class SoundServerConnection;

// What the program knows of its one connection to the sound server, and the
// words it uses for what keeps sound off. Each use of sound (a stream to
// open, the microphone's status) connects first where there is no
// connection: a server that went away and came back, or hung and answers
// again, is used again from then on. Nothing waits for the server: a
// connection or a stream that it has not answered within answerLimit counts
// as not answered, and the next use tries anew. Main thread only.
class SoundServer
{
public:
    // A server that is there answers within milliseconds.
    static constexpr std::chrono::milliseconds answerLimit{5000};

    // "The connection to the sound server was lost": a stream stopped.
    static QString lostConnectionText();
    // No server took the connection; what helps.
    static QString unreachableText();
    // The server took it, but answers nothing; what helps.
    static QString notAnsweringText();

    // Connects unless connected or connecting.
    static void connect();
    static bool isConnected();
    // What keeps sound off as far as is known: nothing while connected or
    // connecting, else why the last connection failed or ended.
    static QString problem();
    // Runs `then` on the main thread, while `context` lives, once connected
    // (with the devices listed) or once connecting failed; connects first.
    static void whenSettled(QObject *context, std::function<void()> then);
    // A request went unanswered for answerLimit: the connection (and each
    // stream on it) is given up.
    static void noteNotAnswering();

    // What the server offers, while connected; nothing otherwise.
    static QList<AudioDevice> audioInputs();
    static QList<AudioDevice> audioOutputs();
    // The system's default (a null device for none).
    static AudioDevice defaultAudioInput();
    static AudioDevice defaultAudioOutput();

    // The connection that streams are made on.
    static SoundServerConnection &connection();
};
