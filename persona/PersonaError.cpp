/*
 * Builds each kind of PersonaError with its description. The two wrapping kinds put a fixed prefix
 * before the underlying error's text. invalidResponse takes its text from answerDescription. The
 * rest carry fixed text.
 */
#include "PersonaError.h"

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

PersonaError PersonaError::invalidResponse(int statusCode, std::optional<QString> serverMessage)
{
    // The status and the server message travel with the error beside the description.
    return PersonaError(Kind::invalidResponse, answerDescription(u"persona", statusCode), statusCode,
                        std::move(serverMessage));
}

PersonaError PersonaError::notAuthenticated()
{
    return PersonaError(Kind::notAuthenticated, QStringLiteral("Not signed in."));
}
