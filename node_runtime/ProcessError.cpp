/*
 * Builds the two process errors, whose messages name the program and either the start failure's
 * reason or the time limit.
 */
#include "ProcessError.h"

ProcessError ProcessError::failedToStart(const QString &program, const QString &reason)
{
    return {Kind::failedToStart, QStringLiteral("Could not start %1: %2").arg(program, reason)};
}

ProcessError ProcessError::timedOut(const QString &program, std::chrono::milliseconds limit)
{
    // The limit is shown in seconds, so 15000 ms reads "15 s" and 1500 ms reads "1.5 s".
    return {Kind::timedOut,
            QStringLiteral("%1 did not finish within %2 s and was stopped").arg(program).arg(limit.count() / 1000.0)};
}
