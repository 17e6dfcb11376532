/*
 * Stores the HTTP status next to the detail text kept by AppError.
 */
#include "HttpError.h"

HttpError::HttpError(int status, const QString &detail)
    : AppError(detail)
    , m_status(status)
{
}
