#include "SoundServer.h"

#include "Log.h"
#include "SoundServerWatch.h"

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
// Qt hears of a loss through the main thread's event loop, as the watch
// does, and starts its retry timer then; that timer is a coarse one and may
// fire 5 % late. The retry's outcome is looked at this long after the main
// thread hears of the loss: timers that are due run in the order they fell
// due, so Qt's comes first even on a busy main thread.
constexpr std::chrono::milliseconds settleDelay = SoundServer::retryDelay * 105 / 100 + std::chrono::milliseconds(250);

enum class State { unknown, connected, reconnecting, lost };

struct Waiter
{
    QPointer<QObject> context;
    std::function<void()> then;
};

void noteLoss();

// What is known of Qt's connection, on the main thread only.
struct Connection
{
    State state = State::unknown;
    quint64 loss = 0; // counts the losses, so that a look belongs to one
    QList<Waiter> waiters;
    SoundServerWatch watch{noteLoss};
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
    auto stream = std::make_unique<Stream>(device, device.preferredFormat());
    const bool opened = stream->start() != nullptr;
    const QAudio::Error error = stream->error();
    SoundServer::close(std::move(stream));
    return opened || error != QAudio::FatalError;
}

bool probe()
{
    Q_ASSERT(isMainThread());
    if (const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs(); !outputs.isEmpty())
        return reachesServer<QAudioSink>(outputs.first());
    if (const QList<QAudioDevice> inputs = QMediaDevices::audioInputs(); !inputs.isEmpty())
        return reachesServer<QAudioSource>(inputs.first());
    // Qt lists nothing: right only for a server that is there with nothing
    // to list. Once the connection is lost for good, so are Qt's lists.
    return connection().state != State::lost && connection().watch.offer() == SoundServerWatch::Offer::nothing;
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

void noteLost(const QString &why)
{
    Connection &shared = connection();
    if (shared.state == State::lost)
        return;
    shared.state = State::lost;
    Log::write(QStringLiteral("❌ SoundServer: ") + why);
    release(std::exchange(shared.waiters, {}));
}

void noteConnected()
{
    Connection &shared = connection();
    // Watched again, so that the next loss is seen too.
    const bool watched = shared.state == State::connected || shared.watch.isConnected() || shared.watch.connect();
    shared.state = State::connected;
    if (!watched) {
        noteLoss(); // gone again already: Qt tries once more
        return;
    }
    release(std::exchange(shared.waiters, {}));
}

// Looks at Qt's retry once it has come.
void settle(quint64 loss)
{
    Connection &shared = connection();
    if (shared.state != State::reconnecting || loss != shared.loss)
        return;
    if (!probe()) {
        noteLost(SoundServer::restartText());
        return;
    }
    Log::write(QStringLiteral("✅ SoundServer: The connection to the sound server is back"));
    noteConnected();
}

// The first sign of a loss starts the wait for Qt's retry; further signs of
// it change nothing, and once no retry is to come, nothing brings one.
void noteLoss()
{
    Q_ASSERT(isMainThread());
    Connection &shared = connection();
    if (shared.state == State::reconnecting || shared.state == State::lost)
        return;
    shared.state = State::reconnecting;
    const quint64 loss = ++shared.loss;
    Log::write(QStringLiteral("🔄 SoundServer: ") + SoundServer::lostConnectionText()
               + QStringLiteral("; Qt connects again once, %1 s later").arg(SoundServer::retryDelay.count() / 1000));
    QTimer::singleShot(settleDelay, Qt::PreciseTimer, QCoreApplication::instance(), [loss] { settle(loss); });
}
} // namespace

void SoundServer::connectOnMainThread()
{
    Q_ASSERT(isMainThread());
    Connection &shared = connection();
    if (shared.state != State::unknown)
        return;
    // Qt tries a first connection only once.
    if (!shared.watch.connect()) {
        noteLost(QStringLiteral("The sound server cannot be reached, and Qt does not try again: ") + restartText());
        return;
    }
    shared.state = State::connected;
    isConnected();
}

bool SoundServer::isConnected()
{
    connectOnMainThread();
    const bool connected = probe();
    if (connected)
        noteConnected();
    else
        noteLoss();
    return connected;
}

bool SoundServer::isReconnecting()
{
    connectOnMainThread();
    return connection().state == State::reconnecting;
}

QString SoundServer::connectionProblem()
{
    connectOnMainThread();
    switch (connection().state) {
    case State::reconnecting:
        return reconnectingText();
    case State::lost:
        return restartText();
    case State::unknown:
    case State::connected:
        break;
    }
    return QString();
}

QString SoundServer::whyNoDevice(const QString &missing)
{
    return isConnected() ? missing : connectionProblem();
}

void SoundServer::whenReconnected(QObject *context, std::function<void()> then)
{
    connectOnMainThread();
    if (connection().state == State::reconnecting)
        connection().waiters.append({context, std::move(then)});
    else
        release({{context, std::move(then)}});
}

QString SoundServer::openFailed(const QString &stream, QAudio::Error error)
{
    if (error != QAudio::FatalError)
        return QStringLiteral("%1 could not be opened (error %2)").arg(stream).arg(int(error));
    connectOnMainThread();
    noteLoss();
    return connectionProblem();
}

QString SoundServer::stopped(const QString &stream, QAudio::Error error)
{
    if (error != QAudio::FatalError)
        return QStringLiteral("%1 stopped (error %2)").arg(stream).arg(int(error));
    noteLoss();
    return lostConnectionText();
}
