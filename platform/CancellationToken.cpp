/*
 * Keeps the cancelled flag and the fired signal in one shared QObject, so every copy of a token
 * sees the same cancel. cancel() sets the atomic flag once and emits fired. onCancelled() either
 * posts the callback when the flag is already set or connects it to fired.
 */
#include "CancellationToken.h"

#include "AppError.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>

class CancellationToken::State : public QObject
{
    Q_OBJECT
public:
    std::atomic_bool cancelled{false};
Q_SIGNALS:
    void fired();
};

CancellationToken::CancellationToken()
    : d(std::make_shared<State>())
{
}

void CancellationToken::cancel() const
{
    // exchange returns the old value, so only the first cancel emits fired, however many threads
    // call it.
    if (!d->cancelled.exchange(true))
        Q_EMIT d->fired();
}

bool CancellationToken::isCancelled() const
{
    return d->cancelled.load();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

QMetaObject::Connection CancellationToken::onCancelled(const QObject *context,
                                                       std::function<void()> callback) const
{
    if (isCancelled()) {
        QTimer::singleShot(0, context, std::move(callback));
        return {};
    }
    // The connection is single-shot, so it drops itself after its first emission; if the
    // disconnect below fails, the callback has already run, so it is posted only when the
    // disconnect succeeds.
    auto connection = QObject::connect(d.get(), &State::fired, context, callback,
                                       Qt::SingleShotConnection);
    // A cancel from another thread may land between the check and the connect.
    if (isCancelled() && QObject::disconnect(connection))
        QTimer::singleShot(0, context, std::move(callback));
    return connection;
}

#include "CancellationToken.moc"
