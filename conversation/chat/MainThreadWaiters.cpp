/*
 * Coroutines are parked in a list until wakeAll() or a cancel of their token, then each one is
 * resumed through a queued call on the application object. A wake therefore never resumes anyone
 * inside the waker's own call, and a handle is taken out of the list before it is resumed.
 */
#include "MainThreadWaiters.h"

#include <QCoreApplication>

#include <algorithm>

MainThreadWaiters::Awaiter::Awaiter(MainThreadWaiters &waiters, CancellationToken token)
    : m_waiters(&waiters)
    , m_token(std::move(token))
{
}

void MainThreadWaiters::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_waiters->m_waiting.push_back(handle);
    // The context goes with this awaiter once the coroutine has resumed, so
    // a later cancel no longer reaches the waiters.
    m_cancelContext = std::make_unique<QObject>();
    MainThreadWaiters *waiters = m_waiters;
    m_token.onCancelled(m_cancelContext.get(), [waiters, handle] { waiters->wake(handle); });
}

void MainThreadWaiters::wakeAll()
{
    // The list is swapped out before the loop, so a later cancel of any of these handles finds
    // nothing in wake() and never resumes that coroutine a second time.
    for (std::coroutine_handle<> handle : std::exchange(m_waiting, {}))
        resumeLater(handle);
}

void MainThreadWaiters::wake(std::coroutine_handle<> handle)
{
    const auto found = std::find(m_waiting.begin(), m_waiting.end(), handle);
    // A handle that wakeAll() already took is not in the list, so a cancel arriving after a wake
    // does nothing.
    if (found == m_waiting.end())
        return; // already woken
    m_waiting.erase(found);
    resumeLater(handle);
}

void MainThreadWaiters::resumeLater(std::coroutine_handle<> handle)
{
    // Queued on the application object, the resume runs on a later turn of its event loop, never
    // inside the caller's stack.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}
