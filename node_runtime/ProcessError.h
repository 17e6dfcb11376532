#pragma once

#include "platform/ClientError.h"

#include <QString>

#include <chrono>

enum class ProcessErrorKind { failedToStart, timedOut };

// A child process that could not be started, or that outlived its time limit
// (it is killed then).
class ProcessError : public ClientErrorOf<ProcessErrorKind>
{
public:
    static ProcessError failedToStart(const QString &program, const QString &reason);
    static ProcessError timedOut(const QString &program, std::chrono::milliseconds limit);

private:
    using ClientErrorOf::ClientErrorOf;
};
