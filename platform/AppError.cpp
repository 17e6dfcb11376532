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
