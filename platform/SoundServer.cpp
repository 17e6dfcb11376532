/*
 * Keeps the state of the one sound-server connection in a function-local singleton, and turns the
 * connection's listed and ended callbacks into changes of that state. connect() moves to
 * connecting and starts a timer tied to the attempt number. A listing then settles the state as
 * connected, while an ended report or the timer settles it as unreachable, not answering or lost.
 * Callers of whenSettled queue while connecting and are released, each on a later turn, once a
 * settled state is reached. The device queries read the last listing, which endWith clears.
 */
#include "SoundServer.h"

#include "Log.h"
#include "SoundServerConnection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <pulse/def.h>

#include <utility>

QString SoundServer::lostConnectionText()
{
    return QStringLiteral("The connection to the sound server was lost");
}

QString SoundServer::unreachableText()
{
    return QStringLiteral("The sound server cannot be reached. Start it, then try again.");
}

QString SoundServer::notAnsweringText()
{
    return QStringLiteral("The sound server does not answer. Try again in a moment, or restart the sound server.");
}

namespace {
// Idle comes before any connect and connecting lasts until a listing or an end; the last three
// record why sound is off and let connect() try again.
enum class State { idle, connecting, connected, unreachable, notAnswering, lost };

struct Waiter
{
    QPointer<QObject> context;
    std::function<void()> then;
};

void listed(const SoundServerConnection::Devices &devices);
void ended(int error);

struct Shared
{
    State state = State::idle;
    bool troubled = false; // the last connection failed or ended: its return is told
    quint64 attempt = 0;   // counts the connections asked for, so that a time-out belongs to one
    SoundServerConnection::Devices devices;
    QList<Waiter> waiters;
    // The two free functions are the handlers; they arrive on the main thread, so they change
    // Shared without any lock.
    SoundServerConnection connection{{listed, ended}};
};

Shared &shared()
{
    // A function-local static, so the connection is made on first use.
    static Shared instance;
    return instance;
}

// Used only inside Q_ASSERT, which expands to nothing in builds without assertions.
[[maybe_unused]] bool isMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Idle, connecting and lost are unsettled: release sends a waiter that finds one of them back
// through whenSettled.
bool isSettled()
{
    const State state = shared().state;
    return state == State::connected || state == State::unreachable || state == State::notAnswering;
}

// Each on the main thread's next turn, so that no caller's step runs inside
// another's. A connection lost by then is settled anew first.
void release(const QList<Waiter> &waiters)
{
    for (const Waiter &waiter : waiters) {
        // A waiter whose context was destroyed is dropped without running.
        if (!waiter.context)
            continue;
        QMetaObject::invokeMethod(
            waiter.context,
            [waiter] {
                // whenSettled connects first, so a waiter never runs its step while idle or lost;
                // it waits for the new attempt instead.
                if (isSettled())
                    waiter.then();
                else
                    SoundServer::whenSettled(waiter.context, waiter.then);
            },
            Qt::QueuedConnection);
    }
}

// The connection could not be made, was lost or is given up: `line` says
// which.
void endWith(State state, const QString &line)
{
    Shared &server = shared();
    server.state = state;
    server.troubled = true;
    // Cleared so the device queries answer nothing while not connected.
    server.devices = {};
    Log::write(line);
    // The list is emptied, so each waiter is released once and later callers start a fresh queue.
    release(std::exchange(server.waiters, {}));
}

void listed(const SoundServerConnection::Devices &devices)
{
    Shared &server = shared();
    // Stored in any state, so a re-listing after a change while connected updates the devices;
    // only a connection's first listing settles it.
    server.devices = devices;
    if (server.state != State::connecting)
        return;
    server.state = State::connected;
    // Every failure sets troubled, so the line about the return is written once, by the first
    // connection that lists afterwards.
    if (std::exchange(server.troubled, false))
        Log::write(QStringLiteral("✅ SoundServer: The connection to the sound server is back"));
    release(std::exchange(server.waiters, {}));
}

void ended(int error)
{
    // libpulse's text for the error, in parentheses, is appended to each log line below.
    const QString why = QStringLiteral(" (") + SoundServerConnection::errorText(error) + u')';
    switch (shared().state) {
    case State::connecting:
        // A time-out while connecting counts as not answering, and any other error counts as
        // unreachable.
        if (error == PA_ERR_TIMEOUT)
            endWith(State::notAnswering, QStringLiteral("❌ SoundServer: ") + SoundServer::notAnsweringText() + why);
        else
            endWith(State::unreachable, QStringLiteral("❌ SoundServer: ") + SoundServer::unreachableText() + why);
        break;
    case State::connected:
        // The next use connects anew: a server that restarts is soon back.
        endWith(State::lost, QStringLiteral("⚠️ SoundServer: ") + SoundServer::lostConnectionText() + why);
        break;
    // An ended report in any other state changes nothing, so a failure is logged and its waiters
    // released once.
    case State::idle:
    case State::unreachable:
    case State::notAnswering:
    case State::lost:
        break;
    }
}

// Matches by id against the name the server reported as its default.
AudioDevice named(const QList<AudioDevice> &devices, const QByteArray &name)
{
    for (const AudioDevice &device : devices) {
        if (device.id() == name)
            return device;
    }
    // A default that is no device of the kind (a speaker's monitor as the
    // default input) leaves the first one there is.
    return devices.isEmpty() ? AudioDevice() : devices.first();
}
} // namespace

void SoundServer::connect()
{
    Q_ASSERT(isMainThread());
    Shared &server = shared();
    // Idle, lost, unreachable and notAnswering all start a fresh attempt, so a failed server is
    // tried again on the next use.
    if (server.state == State::connecting || server.state == State::connected)
        return;
    server.state = State::connecting;
    // The captured number ties the timer to this attempt: if attempt 1 is followed by attempt 2 at
    // 3 s, the check at 5 s sees attempt 2 and does nothing.
    const quint64 attempt = ++server.attempt;
    server.connection.connect();
    // The application is the timer's context, so the timer is dropped if the application goes away
    // first.
    QTimer::singleShot(answerLimit, QCoreApplication::instance(), [attempt] {
        if (shared().state == State::connecting && shared().attempt == attempt)
            noteNotAnswering();
    });
}

bool SoundServer::isConnected()
{
    return shared().state == State::connected;
}

QString SoundServer::problem()
{
    switch (shared().state) {
    case State::unreachable:
        return unreachableText();
    case State::notAnswering:
        return notAnsweringText();
    case State::lost:
        return lostConnectionText();
    case State::idle:
    case State::connecting:
    case State::connected:
        break;
    }
    return QString();
}

void SoundServer::whenSettled(QObject *context, std::function<void()> then)
{
    // After connect() the state is connecting or connected; a connected caller still goes through
    // release, so `then` never runs inside this call.
    connect();
    if (shared().state == State::connecting)
        shared().waiters.append({context, std::move(then)});
    else
        release({{context, std::move(then)}});
}

void SoundServer::noteNotAnswering()
{
    Shared &server = shared();
    // Only a pending or live connection is given up; a settled failure keeps its own reason.
    if (server.state != State::connecting && server.state != State::connected)
        return;
    // Disconnecting raises the connection's generation, so an end already posted for the dropped
    // context is discarded and cannot replace the notAnswering reason.
    server.connection.disconnect();
    endWith(State::notAnswering, QStringLiteral("❌ SoundServer: ") + notAnsweringText());
}

QList<AudioDevice> SoundServer::audioInputs()
{
    return shared().devices.inputs;
}

QList<AudioDevice> SoundServer::audioOutputs()
{
    return shared().devices.outputs;
}

AudioDevice SoundServer::defaultAudioInput()
{
    return named(shared().devices.inputs, shared().devices.defaultInput);
}

AudioDevice SoundServer::defaultAudioOutput()
{
    return named(shared().devices.outputs, shared().devices.defaultOutput);
}

SoundServerConnection &SoundServer::connection()
{
    return shared().connection;
}
