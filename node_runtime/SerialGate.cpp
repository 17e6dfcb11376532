#include "SerialGate.h"

#include <QCoreApplication>
#include <QMetaObject>

struct SerialGate::Wait
{
    SerialGate *gate;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { gate->m_waiting.push_back(waiter); }
    void await_resume() const noexcept {}
};

SerialGate::Turn::Turn(SerialGate *gate)
    : m_gate(gate)
{
}

SerialGate::Turn::Turn(Turn &&other) noexcept
    : m_gate(std::exchange(other.m_gate, nullptr))
{
}

SerialGate::Turn::~Turn()
{
    if (m_gate)
        m_gate->leave();
}

QCoro::Task<SerialGate::Turn> SerialGate::enter()
{
    if (m_busy) {
        Wait wait{this};
        co_await wait;
    }
    m_busy = true;
    co_return Turn(this);
}

void SerialGate::leave()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The gate stays taken for the next in line, who resumes from the event
    // loop rather than inside the leaver's call.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}
