#include "PersonaError.h"

PersonaError::PersonaError(Kind kind, const QString &description, int statusCode)
    : AppError(description)
    , m_kind(kind)
    , m_statusCode(statusCode)
{
}

PersonaError PersonaError::networkError(const QString &underlying)
{
    return PersonaError(Kind::networkError, QStringLiteral("The persona data could not be loaded: ") + underlying);
}

PersonaError PersonaError::decodingError(const QString &underlying)
{
    return PersonaError(Kind::decodingError, QStringLiteral("The persona data could not be read: ") + underlying);
}

PersonaError PersonaError::invalidURL()
{
    return PersonaError(Kind::invalidURL, QStringLiteral("The persona address is not valid."));
}

PersonaError PersonaError::invalidResponse(int statusCode)
{
    return PersonaError(Kind::invalidResponse,
                        statusCode ? QStringLiteral("The server answered the persona request with status %1.").arg(statusCode)
                                   : QStringLiteral("The server's answer to the persona request was not valid."),
                        statusCode);
}

PersonaError PersonaError::notAuthenticated()
{
    return PersonaError(Kind::notAuthenticated, QStringLiteral("Not signed in."));
}
