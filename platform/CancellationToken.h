#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>

// Cooperative cancellation shared by a task and whoever may cancel it. Copies
// share one state. A cancelled task stops at its next check, which throws
// CancellationError (see AppError.h).
class CancellationToken
{
public:
    CancellationToken();

    void cancel() const; // idempotent, safe from any thread
    bool isCancelled() const;
    void throwIfCancelled() const;

    // Calls callback (in context's thread) once when the token is cancelled;
    // at once when it already is.
    QMetaObject::Connection onCancelled(const QObject *context, std::function<void()> callback) const;

    bool operator==(const CancellationToken &other) const { return d == other.d; }

private:
    class State;
    std::shared_ptr<State> d;
};
