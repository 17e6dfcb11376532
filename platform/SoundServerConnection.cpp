/*
 * Runs a libpulse context on a threaded main loop and hands what it reports to the two handlers,
 * posted to the main thread. connect() starts the loop once and replaces the context under the
 * loop's lock. It then schedules the actual connect on the loop's thread. The state callback then
 * subscribes to changes and lists the server info, sinks and sources, or reports the end. A
 * generation number, raised whenever the context is dropped, tags each posted call so that answers
 * for an old context are discarded, and a post routine stops the loops before the application
 * object is gone.
 */
#include "SoundServerConnection.h"

#include <QCoreApplication>

#include <pulse/pulseaudio.h>

#include <utility>

namespace {
// A sink or a source as the server lists it.
template<typename Info>
AudioDevice deviceOf(const Info &info)
{
    // Works for both sink and source infos, since both carry a name, a description and a sample
    // spec.
    return AudioDevice(info.name, QString::fromUtf8(info.description), int(info.sample_spec.rate),
                       int(info.sample_spec.channels));
}
} // namespace

// Holds the loop, the context and the listing in progress; the static callbacks get it back from
// libpulse's userdata pointer.
struct SoundServerConnection::Private
{
    // On the loop's thread, with its lock held.
    static void connectNow(pa_mainloop_api *, void *userdata);
    static void stateChanged(pa_context *context, void *userdata);
    static void changed(pa_context *, pa_subscription_event_type_t, uint32_t, void *userdata);
    static void serverListed(pa_context *, const pa_server_info *info, void *userdata);
    static void sinkListed(pa_context *, const pa_sink_info *info, int last, void *userdata);
    static void sourceListed(pa_context *, const pa_source_info *info, int last, void *userdata);
    void list();
    void listDone();
    // Hands work to the main thread, for the connection of `generation` only.
    void post(std::function<void()> work);

    // Main thread.
    bool startLoop();
    // With the lock held (main thread, or the loop's own at the end).
    void dropContext();
    // Ends the loop's thread while the application, which its answers go
    // to, still exists. The loop itself is never freed: a stream closed late
    // may still hold on to it.
    void stopLoop();
    static void stopAll();

    Handlers handlers;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    // Of `context`: changed with the lock held, so that answers of a dropped
    // connection are told apart on both threads.
    quint64 generation = 0;

    // The lists being made (loop's thread).
    Devices listing;
    // listsDue counts the info requests still unanswered, and listAgain records a change that
    // arrived meanwhile.
    int listsDue = 0;
    bool listAgain = false;

    // Every connection whose loop runs, so that stopAll can reach them at exit.
    static inline QList<Private *> running;
};

void SoundServerConnection::Private::post(std::function<void()> work)
{
    // Without an application object, no event loop could run the work, so it is dropped.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [this, generation = generation, work = std::move(work)] {
            if (generation == this->generation)
                work();
        },
        Qt::QueuedConnection);
}

void SoundServerConnection::Private::connectNow(pa_mainloop_api *, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    // Here rather than on the main thread: where the server is started on
    // demand, libpulse waits for it to come up.
    if (d->context && pa_context_get_state(d->context) == PA_CONTEXT_UNCONNECTED
        && pa_context_connect(d->context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        const int error = pa_context_errno(d->context);
        // Only the error number is posted; it is read here, on the loop's thread, with the lock
        // held.
        d->post([d, error] { d->handlers.ended(error); });
    }
}

void SoundServerConnection::Private::stateChanged(pa_context *context, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    // Ignores a context that is no longer the current one.
    if (context != d->context)
        return;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        // With sink, source and server events subscribed, every change (a device plugged in, a new
        // default) runs list() again, which reaches the handlers as another listed call.
        pa_context_set_subscribe_callback(context, &Private::changed, d);
        if (pa_operation *operation = pa_context_subscribe(
                context,
                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                       | PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr))
            pa_operation_unref(operation);
        d->list();
        break;
    // Failure and termination both become one ended report; the main side decides from its own
    // state what that means.
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        const int error = pa_context_errno(context);
        d->post([d, error] { d->handlers.ended(error); });
        break;
    }
    case PA_CONTEXT_UNCONNECTED:
    case PA_CONTEXT_CONNECTING:
    case PA_CONTEXT_AUTHORIZING:
    case PA_CONTEXT_SETTING_NAME:
        break;
    }
}

void SoundServerConnection::Private::changed(pa_context *, pa_subscription_event_type_t, uint32_t, void *userdata)
{
    static_cast<Private *>(userdata)->list();
}

void SoundServerConnection::Private::list()
{
    // Changes that come while a listing runs are listed once it is done.
    if (listsDue > 0) {
        listAgain = true;
        return;
    }
    // Reset only when no request is outstanding, so one run's partial results never mix with the
    // next.
    listing = {};
    const auto ask = [this](pa_operation *operation) {
        if (operation) {
            // Only requests that libpulse accepted are counted, because a null operation gets no
            // callback; if all three are refused, nothing is posted.
            ++listsDue;
            pa_operation_unref(operation);
        }
    };
    ask(pa_context_get_server_info(context, &Private::serverListed, this));
    ask(pa_context_get_sink_info_list(context, &Private::sinkListed, this));
    ask(pa_context_get_source_info_list(context, &Private::sourceListed, this));
}

void SoundServerConnection::Private::listDone()
{
    // Three requests make listsDue 3: the server info and the sinks bring it to 1, and the sources
    // bring it to 0, and only then is anything posted.
    if (--listsDue > 0)
        return;
    // A change during the run starts one fresh listing instead of posting a stale one; any number
    // of changes collapse into that one rerun.
    if (std::exchange(listAgain, false)) {
        list();
        return;
    }
    // listing is copied into the call, since the loop's thread may refill it before the main
    // thread runs the handler.
    post([this, devices = listing] { handlers.listed(devices); });
}

void SoundServerConnection::Private::serverListed(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    if (info) {
        // A null info leaves both names empty, so the default lookups fall back to the first
        // device.
        d->listing.defaultInput = info->default_source_name;
        d->listing.defaultOutput = info->default_sink_name;
    }
    d->listDone();
}

void SoundServerConnection::Private::sinkListed(pa_context *, const pa_sink_info *info, int last, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    // last is nonzero both at the end of the list and on failure, so the request completes either
    // way; that call carries no device.
    if (last) {
        d->listDone();
        return;
    }
    d->listing.outputs.append(deviceOf(*info));
}

void SoundServerConnection::Private::sourceListed(pa_context *, const pa_source_info *info, int last, void *userdata)
{
    auto *d = static_cast<Private *>(userdata);
    if (last) {
        d->listDone();
        return;
    }
    if (info->monitor_of_sink == PA_INVALID_INDEX)
        d->listing.inputs.append(deviceOf(*info));
}

bool SoundServerConnection::Private::startLoop()
{
    // Made once, and reused by every later connect.
    if (loop)
        return true;
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    pa_threaded_mainloop_set_name(loop, "SoundServer");
    // A loop that failed to start is freed here, since no thread runs it.
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        return false;
    }
    // Registered when the first loop starts; stopAll empties the list, so a later start registers
    // the routine again.
    if (running.isEmpty())
        qAddPostRoutine(&Private::stopAll);
    running.append(this);
    return true;
}

void SoundServerConnection::Private::dropContext()
{
    // Raising the generation makes every call already posted for this context stale, even when
    // there is no context to drop.
    ++generation;
    // The old context's callbacks will not come any more, so the next listing must start from
    // zero.
    listsDue = 0;
    listAgain = false;
    if (!context)
        return;
    // The callbacks are cleared before disconnecting, so the state change this disconnect causes
    // is not reported as an end.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

void SoundServerConnection::Private::stopLoop()
{
    pa_threaded_mainloop_lock(loop);
    dropContext();
    pa_threaded_mainloop_unlock(loop);
    // The lock is released first, as pa_threaded_mainloop_stop must not be called with it held.
    pa_threaded_mainloop_stop(loop);
}

void SoundServerConnection::Private::stopAll()
{
    // The list is emptied first, so a destructor that runs later finds itself absent and leaves
    // its loop alone.
    for (Private *d : std::exchange(running, {}))
        d->stopLoop();
}

SoundServerConnection::SoundServerConnection(Handlers handlers)
    : d(std::make_unique<Private>())
{
    d->handlers = std::move(handlers);
}

SoundServerConnection::~SoundServerConnection()
{
    // Only a loop still in the list is stopped; one that stopAll stopped at exit is left alone.
    if (Private::running.removeOne(d.get()))
        d->stopLoop();
}

void SoundServerConnection::connect()
{
    if (!d->startLoop()) {
        // A loop that cannot start is reported as PA_ERR_INTERNAL through the same ended path,
        // posted so that it arrives after connect() returns.
        d->post([this] { d->handlers.ended(PA_ERR_INTERNAL); });
        return;
    }
    // Taken after startLoop, because a Lock does nothing while there is no loop.
    const Lock lock(*this);
    // The old context is dropped even while connected, so each call starts from a new context.
    d->dropContext();
    d->context = pa_context_new(pa_threaded_mainloop_get_api(d->loop), "Murrowvane");
    if (!d->context) {
        d->post([this] { d->handlers.ended(PA_ERR_INTERNAL); });
        return;
    }
    pa_context_set_state_callback(d->context, &Private::stateChanged, d.get());
    // The connect itself is deferred to the loop's thread as a one-shot event, so this call
    // returns without waiting.
    pa_mainloop_api_once(pa_threaded_mainloop_get_api(d->loop), &Private::connectNow, d.get());
}

void SoundServerConnection::disconnect()
{
    // Without a loop there is no context to drop.
    if (!d->loop)
        return;
    const Lock lock(*this);
    d->dropContext();
}

QString SoundServerConnection::errorText(int error)
{
    return QString::fromUtf8(pa_strerror(error));
}

SoundServerConnection::Lock::Lock(SoundServerConnection &connection)
    : m_connection(connection)
{
    // Locks only when a loop exists, so a Lock taken before the first connect guards nothing and
    // context() gives null.
    if (m_connection.d->loop)
        pa_threaded_mainloop_lock(m_connection.d->loop);
}

SoundServerConnection::Lock::~Lock()
{
    if (m_connection.d->loop)
        pa_threaded_mainloop_unlock(m_connection.d->loop);
}

pa_context *SoundServerConnection::Lock::context() const
{
    return m_connection.d->context;
}
