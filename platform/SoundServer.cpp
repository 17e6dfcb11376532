#include "SoundServer.h"

#include "Log.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QCoreApplication>
#include <QList>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <utility>

QString SoundServer::lostConnectionText()
{
    return QStringLiteral("The connection to the sound server was lost");
}

QString SoundServer::restartText()
{
    return lostConnectionText() + QStringLiteral(". Restart Murrowvane to use the microphone and speech again.");
}

QString SoundServer::reconnectingText()
{
    return lostConnectionText() + QStringLiteral(". Murrowvane is reconnecting; try again in a moment.");
}

namespace {
using Clock = std::chrono::steady_clock;

// Qt's retry timer is a coarse one (it may fire 5 % late), and a stream can
// notice the loss a little before Qt has armed that timer: its outcome is
// looked at this long after the loss.
constexpr std::chrono::milliseconds settleDelay = SoundServer::retryDelay + std::chrono::milliseconds(1000);

enum class State { connected, reconnecting, lost };

struct Waiter
{
    QPointer<QObject> context;
    std::function<void()> then;
};

// What is known of Qt's connection, on the main thread only: signs of a
// loss on other threads are handed to it.
struct Connection
{
    State state = State::connected;
    Clock::time_point settleAt;
    bool settling = false;
    QList<Waiter> waiters;
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

bool isMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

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

bool probe()
{
    Q_ASSERT(isMainThread());
    if (const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs(); !outputs.isEmpty())
        return reachesServer<QAudioSink>(outputs.first());
    if (const QList<QAudioDevice> inputs = QMediaDevices::audioInputs(); !inputs.isEmpty())
        return reachesServer<QAudioSource>(inputs.first());
    return true;
}

// Each on the main thread's next turn, so that no caller's step runs inside
// another's.
void release(const QList<Waiter> &waiters)
{
    for (const Waiter &waiter : waiters) {
        if (waiter.context)
            QMetaObject::invokeMethod(waiter.context, waiter.then, Qt::QueuedConnection);
    }
}

// Looks at Qt's retry once it has come.
void settle()
{
    Connection &shared = connection();
    // A newer loss has a later look of its own.
    if (shared.state != State::reconnecting || shared.settling || Clock::now() < shared.settleAt)
        return;
    shared.settling = true;
    // The probe's stream lets events through as it closes.
    const bool back = probe();
    shared.settling = false;
    if (shared.state != State::reconnecting || Clock::now() < shared.settleAt)
        return;
    shared.state = back ? State::connected : State::lost;
    Log::write(back ? QStringLiteral("✅ SoundServer: The connection to the sound server is back")
                    : QStringLiteral("❌ SoundServer: ") + SoundServer::restartText());
    release(std::exchange(shared.waiters, {}));
}

// A stream that ran had the connection until now: a loss for sure. One that
// could not open shows a loss only while the connection counted as there.
void noteLoss(bool streamWasRunning)
{
    Q_ASSERT(isMainThread());
    Connection &shared = connection();
    if (!streamWasRunning && shared.state != State::connected)
        return;
    if (shared.state != State::reconnecting)
        Log::write(QStringLiteral("🔄 SoundServer: ") + SoundServer::lostConnectionText()
                   + QStringLiteral("; Qt connects again once, %1 s later").arg(SoundServer::retryDelay.count() / 1000));
    shared.state = State::reconnecting;
    shared.settleAt = Clock::now() + settleDelay;
    QTimer::singleShot(settleDelay, Qt::PreciseTimer, QCoreApplication::instance(), settle);
}

void noteConnected()
{
    connection().state = State::connected;
    release(std::exchange(connection().waiters, {}));
}
} // namespace

bool SoundServer::isConnected()
{
    const bool connected = probe();
    if (connected)
        noteConnected();
    else
        noteLoss(false);
    return connected;
}

void SoundServer::connectOnMainThread()
{
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    isConnected();
}

bool SoundServer::isReconnecting()
{
    Q_ASSERT(isMainThread());
    return connection().state == State::reconnecting;
}

void SoundServer::whenReconnected(QObject *context, std::function<void()> then)
{
    Q_ASSERT(isMainThread());
    if (connection().state == State::reconnecting)
        connection().waiters.append({context, std::move(then)});
    else
        release({{context, std::move(then)}});
}

QString SoundServer::openFailed(const QString &stream, QAudio::Error error)
{
    if (error != QAudio::FatalError)
        return QStringLiteral("%1 could not be opened (error %2)").arg(stream).arg(int(error));
    noteLoss(false);
    return connection().state == State::reconnecting ? reconnectingText() : restartText();
}

QString SoundServer::stopped(const QString &stream, QAudio::Error error)
{
    if (error != QAudio::FatalError)
        return QStringLiteral("%1 stopped (error %2)").arg(stream).arg(int(error));
    if (isMainThread())
        noteLoss(true);
    else if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, [] { noteLoss(true); }, Qt::QueuedConnection);
    return lostConnectionText();
}
