#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>

// Lets one coroutine at a time through, in the order they arrive; the others
// wait without blocking the thread. Main thread only.
class SerialGate
{
public:
    // Held while inside; leaving (destroying it) lets the next one in.
    class Turn
    {
    public:
        Turn(Turn &&other) noexcept;
        Turn &operator=(Turn &&) = delete;
        ~Turn();

    private:
        friend class SerialGate;
        explicit Turn(SerialGate *gate);
        SerialGate *m_gate;
    };

    SerialGate() = default;
    SerialGate(const SerialGate &) = delete;
    SerialGate &operator=(const SerialGate &) = delete;

    QCoro::Task<Turn> enter();
    bool isBusy() const { return m_busy; }

private:
    struct Wait;
    void leave();

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};
