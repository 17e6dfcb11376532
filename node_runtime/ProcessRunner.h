#pragma once

#include "ProcessResult.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct ProcessOptions
{
    // Else the child starts in the application's working folder.
    std::optional<QString> workingDirectory;
    // Set on top of the application's environment, replacing entries of the same name.
    QHash<QString, QString> environment;
    // Else the child is waited for however long it takes.
    std::optional<std::chrono::milliseconds> timeout;
};

// Runs a program (no shell: each argument reaches it as given) and returns its
// output once it has exited. Both pipes are drained while it runs; its
// standard input is closed, so a child that reads it sees the end at once.
// Throws ProcessError when it cannot start or outlives the time limit.
QCoro::Task<ProcessResult> runProcess(QString program, QStringList arguments, ProcessOptions options = {});
