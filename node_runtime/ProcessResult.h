#pragma once

#include <QString>

#include <cstdint>

// What a finished child process left behind.
struct ProcessResult
{
    QString stdout; // empty when the bytes are not valid UTF-8
    QString stderr;
    std::int64_t exitCode = 0; // the status the system reported, whatever ended the process
};
