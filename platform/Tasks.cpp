#include "Tasks.h"

#include "AppError.h"
#include "Log.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

namespace {
QCoro::Task<> guarded(QCoro::Task<> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const CancellationError &) {
    } catch (const std::exception &error) {
        Log::write(QStringLiteral("❌ %1: %2").arg(what, QString::fromUtf8(error.what())));
    }
}
} // namespace

void spawn(QCoro::Task<> task, const QString &what)
{
    // The returned task is dropped on purpose: the coroutine frame frees
    // itself when it finishes.
    [[maybe_unused]] auto running = guarded(std::move(task), what);
}

QCoro::Task<> sleepFor(std::chrono::milliseconds duration, CancellationToken token)
{
    token.throwIfCancelled();
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    // A cancel restarts the timer at zero so the wait ends at once.
    auto stop = token.onCancelled(&timer, [&timer] { timer.start(0); });
    co_await qCoro(timer).waitForTimeout();
    QObject::disconnect(stop);
    token.throwIfCancelled();
}
