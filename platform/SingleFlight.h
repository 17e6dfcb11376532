#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Merges concurrent runs of one piece of work: while a run is in flight,
// further callers wait for it and share its result or its error instead of
// starting their own. Main thread only.
template<typename T>
class SingleFlight
{
public:
    using Work = std::function<QCoro::Task<T>()>;

    QCoro::Task<T> run(Work work)
    {
        std::shared_ptr<Flight> flight = m_current;
        if (flight) {
            Joiner joiner{flight};
            co_await joiner;
        } else {
            flight = m_current = std::make_shared<Flight>();
            try {
                if constexpr (std::is_void_v<T>)
                    co_await work();
                else
                    flight->value = co_await work();
            } catch (...) {
                flight->error = std::current_exception();
            }
            m_current.reset();
            flight->finished = true;
            for (std::coroutine_handle<> waiter : std::exchange(flight->waiters, {}))
                waiter.resume();
        }
        if (flight->error)
            std::rethrow_exception(flight->error);
        // Const: QCoro's forwarding return_value moves from any other
        // lvalue, which would leave the next caller an emptied result.
        if constexpr (!std::is_void_v<T>)
            co_return std::as_const(*flight->value);
    }

    bool isRunning() const { return m_current != nullptr; }

private:
    struct Flight
    {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool finished = false;
    };

    struct Joiner
    {
        std::shared_ptr<Flight> flight;
        bool await_ready() const noexcept { return flight->finished; }
        void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    std::shared_ptr<Flight> m_current;
};
