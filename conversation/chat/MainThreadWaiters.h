#pragma once

#include "platform/CancellationToken.h"

#include <QObject>

#include <coroutine>
#include <memory>
#include <vector>

// Coroutines on the main thread waiting for some state of the owner to
// change. wakeAll() resumes each waiting coroutine once, on the next turn of
// the event loop (never inside the caller's own call), and each then looks
// at the state again; a cancelled token wakes its coroutine the same way.
// Whoever waits keeps the owner alive until it has been woken.
class MainThreadWaiters
{
public:
    class Awaiter
    {
    public:
        Awaiter(MainThreadWaiters &waiters, CancellationToken token);
        bool await_ready() const noexcept { return m_token.isCancelled(); }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}

    private:
        MainThreadWaiters *m_waiters;
        CancellationToken m_token;
        std::unique_ptr<QObject> m_cancelContext;
    };

    MainThreadWaiters() = default;
    MainThreadWaiters(const MainThreadWaiters &) = delete;
    MainThreadWaiters &operator=(const MainThreadWaiters &) = delete;

    // co_await waiters.wait(token): returns after the next wake or cancel.
    Awaiter wait(CancellationToken token) { return Awaiter(*this, std::move(token)); }
    void wakeAll();
    bool isEmpty() const { return m_waiting.empty(); }

private:
    void wake(std::coroutine_handle<> handle);
    static void resumeLater(std::coroutine_handle<> handle);

    std::vector<std::coroutine_handle<>> m_waiting;
};
