/*
 * The message names only the path; the exit status is kept apart for code().
 */
#include "NodeProbeError.h"

NodeProbeError::NodeProbeError(const QString &executablePath, std::int64_t code)
    : AppError(QStringLiteral("Failed to read node arch at ") + executablePath)
    , m_code(code)
{
}
