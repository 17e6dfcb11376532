/*
 * Keeps a second libpulse context on its own threaded loop. Unlike the main connection, it blocks
 * the main thread under the loop's lock until the server answers or answerTime passes. connect()
 * and offer() wait on the loop's signal, which the callbacks raise on every state change, time-out
 * and listed device. When a watched context leaves the good states, the loss is posted to the main
 * thread, tagged with the generation so that a replaced context's loss is dropped. offer() counts
 * sinks and non-monitor sources to tell unreachable, nothing and devices apart.
 */
#include "SoundServerWatch.h"

#include <QCoreApplication>
#include <QList>

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <utility>

namespace {
// A server that is there answers within milliseconds; one that hangs must
// not hold the main thread for long.
constexpr pa_usec_t answerTime = 2 * PA_USEC_PER_SEC;
} // namespace

struct SoundServerWatch::Private
{
    // The loop's thread calls these with the loop's lock held.
    static void stateChanged(pa_context *context, void *userdata);
    static void timeUp(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata);
    static void sinkListed(pa_context *, const pa_sink_info *info, int last, void *userdata);
    static void sourceListed(pa_context *, const pa_source_info *info, int last, void *userdata);
    // Stops every watch's loop while the application object, which losses
    // are handed to, still exists.
    static void stopAll();

    // The rest with the lock held, on the main thread.
    bool connect();
    void dropContext();
    template<typename Condition>
    bool wait(Condition condition);
    bool awaitOperation(pa_operation *operation);
    bool isReady() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    // Main thread, without the lock.
    bool startLoop();
    void stopLoop();

    std::function<void()> onLost;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    quint64 generation = 0; // of `context`; changed on the main thread only
    bool watching = false;  // whether a loss of `context` is told
    bool timedOut = false;
    // Counted by the list callbacks during offer(), and reset before each count.
    int devices = 0;

    static inline QList<Private *> running;
};

void SoundServerWatch::Private::stateChanged(pa_context *context, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    // Every state change wakes wait(), so a connect in progress sees readiness or failure at once.
    pa_threaded_mainloop_signal(d->loop, 0);
    // Only the first bad state of the watched context is told: watching is cleared here, so a
    // failure followed by termination gives one onLost.
    if (!d->watching || context != d->context || PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        return;
    d->watching = false;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // Read under the lock that the main thread holds when it changes the value; the check on the
    // main thread drops the loss if connect() made a new context meanwhile.
    const quint64 generation = d->generation;
    QMetaObject::invokeMethod(
        application,
        [d, generation] {
            if (generation == d->generation)
                d->onLost();
        },
        Qt::QueuedConnection);
}

void SoundServerWatch::Private::timeUp(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    // Ends wait()'s loop even when its condition never comes true.
    d->timedOut = true;
    pa_threaded_mainloop_signal(d->loop, 0);
}

void SoundServerWatch::Private::sinkListed(pa_context *, const pa_sink_info *info, int last, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    // The end-of-list call adds nothing, but it still signals, so awaitOperation sees the
    // operation finish.
    if (!last && info)
        ++d->devices;
    pa_threaded_mainloop_signal(d->loop, 0);
}

void SoundServerWatch::Private::sourceListed(pa_context *, const pa_source_info *info, int last, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    if (!last && info && info->monitor_of_sink == PA_INVALID_INDEX)
        ++d->devices;
    pa_threaded_mainloop_signal(d->loop, 0);
}

void SoundServerWatch::Private::stopAll()
{
    for (Private *d : std::exchange(running, {}))
        d->stopLoop();
}

bool SoundServerWatch::Private::startLoop()
{
    if (loop)
        return true;
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        return false;
    }
    if (running.isEmpty())
        qAddPostRoutine(&Private::stopAll);
    running.append(this);
    return true;
}

void SoundServerWatch::Private::stopLoop()
{
    // Removed first, so stopAll and the destructor never stop the same loop twice; a second call
    // finds loop null and returns.
    running.removeOne(this);
    if (!loop)
        return;
    pa_threaded_mainloop_lock(loop);
    dropContext();
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    // Freed and nulled, so a later call to stopLoop does nothing.
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

template<typename Condition>
bool SoundServerWatch::Private::wait(Condition condition)
{
    // Reset for each wait; the timer fires answerTime (2 s) after now on libpulse's clock, so a
    // wait ends after about 2 s at most.
    timedOut = false;
    pa_time_event *timer = pa_context_rttime_new(context, pa_rtclock_now() + answerTime, &Private::timeUp, this);
    // pa_threaded_mainloop_wait releases the lock while asleep, letting the loop's thread run the
    // callbacks that signal it.
    while (!condition() && !timedOut)
        pa_threaded_mainloop_wait(loop);
    // Freed before returning, so the timer cannot fire into a later wait.
    if (timer)
        pa_threaded_mainloop_get_api(loop)->time_free(timer);
    // The condition is tested again rather than timedOut, since the answer may have come in the
    // same wake as the time-out.
    return condition();
}

bool SoundServerWatch::Private::connect()
{
    // Dropping first clears watching, so the earlier connection's loss is not told, and the raised
    // generation discards a loss already posted.
    dropContext();
    ++generation;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Murrowvane");
    if (!context)
        return false;
    pa_context_set_state_callback(context, &Private::stateChanged, this);
    // The server is Qt's: the program starts none of its own.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        return false;
    }
    // Waits until the context is ready or has left the good states, for answerTime at most.
    wait([this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || isReady(); });
    if (!isReady()) {
        dropContext();
        return false;
    }
    // Set only once the context is ready, so a failure while connecting returns false and is never
    // reported as a loss.
    watching = true;
    return true;
}

void SoundServerWatch::Private::dropContext()
{
    watching = false;
    if (!context)
        return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

bool SoundServerWatch::Private::awaitOperation(pa_operation *operation)
{
    // A request that libpulse refused counts as unanswered.
    if (!operation)
        return false;
    const bool done = wait([operation] { return pa_operation_get_state(operation) == PA_OPERATION_DONE; });
    // A timed-out request is cancelled, so its callbacks stop counting devices.
    if (!done)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

SoundServerWatch::SoundServerWatch(std::function<void()> onLost)
    : d(std::make_unique<Private>())
{
    d->onLost = std::move(onLost);
}

SoundServerWatch::~SoundServerWatch()
{
    d->stopLoop();
}

bool SoundServerWatch::connect()
{
    if (!d->startLoop())
        return false;
    pa_threaded_mainloop_lock(d->loop);
    const bool connected = d->connect();
    pa_threaded_mainloop_unlock(d->loop);
    return connected;
}

bool SoundServerWatch::isConnected() const
{
    // With no loop, nothing has connected yet.
    if (!d->loop)
        return false;
    pa_threaded_mainloop_lock(d->loop);
    const bool ready = d->isReady();
    pa_threaded_mainloop_unlock(d->loop);
    return ready;
}

SoundServerWatch::Offer SoundServerWatch::offer()
{
    if (!d->startLoop())
        return Offer::unreachable;
    pa_threaded_mainloop_lock(d->loop);
    Offer offer = Offer::unreachable;
    // A ready context is reused; otherwise one connect is tried, and if it fails the answer stays
    // unreachable.
    if (d->isReady() || d->connect()) {
        d->devices = 0;
        // Sources are asked for only after the sinks are listed; a failure of either listing
        // leaves unreachable, and one sink with no sources already gives devices.
        const bool listed = d->awaitOperation(pa_context_get_sink_info_list(d->context, &Private::sinkListed, d.get()))
                            && d->awaitOperation(pa_context_get_source_info_list(d->context, &Private::sourceListed, d.get()));
        if (listed)
            offer = d->devices > 0 ? Offer::devices : Offer::nothing;
    }
    pa_threaded_mainloop_unlock(d->loop);
    return offer;
}
