#pragma once

#include "platform/AppError.h"

#include <QString>

#include <cstdint>

// A candidate executable that did not answer "-p process.arch": the error of
// the "NodeProbe" domain, its code the probe's exit status.
class NodeProbeError : public AppError
{
public:
    NodeProbeError(const QString &executablePath, std::int64_t code);

    static QString domain() { return QStringLiteral("NodeProbe"); }
    std::int64_t code() const { return m_code; }

private:
    std::int64_t m_code;
};
