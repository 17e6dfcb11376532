/*
 * Event-loop waits and a debug-log switch for tests. Both waits run pending events in slices of at
 * most 10 ms, with a 1 ms sleep between. DebugLogLines sets Qt's logging filter rules for its
 * lifetime.
 */
#include "TestSupport.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void processEventsFor(std::chrono::milliseconds duration)
{
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

DebugLogLines::DebugLogLines(const char *folder)
{
    QLoggingCategory::setFilterRules(LogSink::categoryName(folder) + QStringLiteral(".debug=true"));
}

DebugLogLines::~DebugLogLines()
{
    // Empty rules replace every rule, not only the one this object set.
    QLoggingCategory::setFilterRules(QString());
}
