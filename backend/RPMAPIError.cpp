/*
 * Factories for each RPMAPIError kind; each builds its description from fixed text, and some add
 * an underlying message or a status code.
 */
#include "RPMAPIError.h"

RPMAPIError RPMAPIError::httpError(qint64 statusCode, const std::optional<QString> &message)
{
    // The status and the reply text both go into the description: 403 with body "denied" gives
    // "HTTP Error 403: denied", and without text "Unknown error" takes the body's place.
    return RPMAPIError(Kind::httpError,
                       QStringLiteral("HTTP Error %1: %2").arg(statusCode).arg(message.value_or(QStringLiteral("Unknown error"))),
                       int(statusCode), message);
}

RPMAPIError RPMAPIError::decodingError(const QString &underlying)
{
    return RPMAPIError(Kind::decodingError, QStringLiteral("Failed to decode response: ") + underlying);
}

RPMAPIError RPMAPIError::networkError(const QString &underlying)
{
    return RPMAPIError(Kind::networkError, QStringLiteral("Network error: ") + underlying);
}

RPMAPIError RPMAPIError::invalidURL()
{
    return RPMAPIError(Kind::invalidURL, QStringLiteral("Invalid URL"));
}

RPMAPIError RPMAPIError::invalidResponse()
{
    return RPMAPIError(Kind::invalidResponse, QStringLiteral("Invalid response from server"));
}

RPMAPIError RPMAPIError::unauthorized()
{
    // unauthorized and notFound carry their status code; serverError and the remaining kinds carry
    // none.
    return RPMAPIError(Kind::unauthorized, QStringLiteral("Unauthorized - invalid or expired token"), 401);
}

RPMAPIError RPMAPIError::notFound()
{
    return RPMAPIError(Kind::notFound, QStringLiteral("Resource not found"), 404);
}

RPMAPIError RPMAPIError::serverError()
{
    return RPMAPIError(Kind::serverError, QStringLiteral("Server error"));
}
