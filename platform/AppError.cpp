/*
 * Builds error descriptions. The UTF-8 copy is made at construction, so what() points at text that
 * lives as long as the error.
 */
#include "AppError.h"

AppError::AppError(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

CancellationError::CancellationError()
    : AppError(QStringLiteral("The operation was cancelled"))
{
}

QString AppError::withReason(const QString &what, QString reason)
{
    // Trailing dots are dropped: "X" with "Refused." gives "X (Refused).", and an all-dots reason
    // gives "X.".
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason.isEmpty() ? what + QLatin1Char('.') : QStringLiteral("%1 (%2).").arg(what, reason);
}
