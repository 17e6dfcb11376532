#pragma once

#include "platform/AppError.h"

#include <QString>

#include <chrono>

// A child process that could not be started, or that outlived its time limit
// (it is killed then).
class ProcessError : public AppError
{
public:
    enum class Kind { failedToStart, timedOut };

    static ProcessError failedToStart(const QString &program, const QString &reason);
    static ProcessError timedOut(const QString &program, std::chrono::milliseconds limit);

    Kind kind() const { return m_kind; }

private:
    ProcessError(Kind kind, const QString &description);

    Kind m_kind;
};
