#include "NodeRuntimePreparationStream.h"

#include <QCoreApplication>
#include <QMetaObject>

// Suspends the reader until a state or the end arrives.
struct NodeRuntimePreparationStream::Channel::Arrival
{
    Channel *channel;

    bool await_ready() const noexcept { return channel->hasNews(); }
    void await_suspend(std::coroutine_handle<> reader) noexcept { channel->m_reader = reader; }
    void await_resume() const noexcept {}
    ~Arrival() { channel->m_reader = nullptr; }
};

void NodeRuntimePreparationStream::Channel::yield(NodeRuntimePreparationState state)
{
    if (m_ended)
        return;
    m_states.push_back(std::move(state));
    wakeReader();
}

void NodeRuntimePreparationStream::Channel::finish()
{
    m_ended = true;
    wakeReader();
}

void NodeRuntimePreparationStream::Channel::fail(std::exception_ptr error)
{
    if (m_ended)
        return;
    m_error = std::move(error);
    m_ended = true;
    wakeReader();
}

void NodeRuntimePreparationStream::Channel::wakeReader()
{
    // The reader resumes from the event loop, never inside the run's own
    // call: the run goes on without waiting for it.
    if (!m_reader || m_wakeScheduled)
        return;
    m_wakeScheduled = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = shared_from_this()] {
            self->m_wakeScheduled = false;
            if (std::coroutine_handle<> reader = std::exchange(self->m_reader, nullptr))
                reader.resume();
        },
        Qt::QueuedConnection);
}

NodeRuntimePreparationStream::NodeRuntimePreparationStream(std::shared_ptr<Channel> channel)
    : m_channel(std::move(channel))
{
}

std::optional<NodeRuntimePreparationState> NodeRuntimePreparationStream::Channel::take()
{
    if (!m_states.empty()) {
        NodeRuntimePreparationState state = std::move(m_states.front());
        m_states.pop_front();
        return state;
    }
    // The error comes once; a finished stream delivers nothing more.
    if (std::exception_ptr error = std::exchange(m_error, nullptr))
        std::rethrow_exception(error);
    return std::nullopt;
}

QCoro::Task<std::optional<NodeRuntimePreparationState>> NodeRuntimePreparationStream::next()
{
    // Plain pointer: the reader keeps the stream, and with it the channel,
    // while it awaits this.
    Channel *channel = m_channel.get();
    Channel::Arrival arrival{channel};
    co_await arrival;
    co_return channel->take();
}
