#pragma once

#include "CancellationToken.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

// Runs a coroutine to its end with nobody awaiting it. A cancellation ends it
// quietly; any other escaping error is logged with `what` instead of being
// lost.
void spawn(QCoro::Task<> task, const QString &what);

// Suspends for the given time on the current thread's event loop. Throws
// CancellationError when the token is cancelled before or during the wait.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration, CancellationToken token = {});
