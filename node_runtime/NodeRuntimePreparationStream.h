#pragma once

#include "NodeRuntimePreparationState.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

// The states of one preparation run, in the order it reported them, for one
// reader. The buffer is unbounded: the run never waits for the reader, and it
// goes on to its end when nobody reads.
class NodeRuntimePreparationStream
{
public:
    // The run's side.
    class Channel : public std::enable_shared_from_this<Channel>
    {
    public:
        void yield(NodeRuntimePreparationState state);
        void finish();
        void fail(std::exception_ptr error);

    private:
        friend class NodeRuntimePreparationStream;
        struct Arrival;

        bool hasNews() const { return !m_states.empty() || m_ended; }
        std::optional<NodeRuntimePreparationState> take();
        void wakeReader();

        std::deque<NodeRuntimePreparationState> m_states;
        bool m_ended = false;
        std::exception_ptr m_error;
        std::coroutine_handle<> m_reader;
        bool m_wakeScheduled = false;
    };

    explicit NodeRuntimePreparationStream(std::shared_ptr<Channel> channel);

    // The next state, or nothing once the run has ended with its runtime.
    // After the run's last state, throws the run's error if it failed.
    QCoro::Task<std::optional<NodeRuntimePreparationState>> next();

private:
    std::shared_ptr<Channel> m_channel;
};
