/*
 * Builds each kind of sign-in error with its fixed description, adding the given text where one is
 * passed. It also decides whether an error counts as the backend's refusal.
 */
#include "AuthError.h"

AuthError::AuthError(Kind kind, const QString &description, QString underlying, int statusCode)
    : ClientErrorOf(kind, description, statusCode)
    , m_underlying(std::move(underlying))
{
}

AuthError AuthError::invalidURL(const QString &text)
{
    return AuthError(Kind::invalidURL, QStringLiteral("Invalid URL: ") + text);
}

AuthError AuthError::networkError(const QString &underlying)
{
    return AuthError(Kind::networkError, QStringLiteral("Network error: ") + underlying, underlying);
}

AuthError AuthError::decodingError(const QString &underlying)
{
    return AuthError(Kind::decodingError, QStringLiteral("Decoding error: ") + underlying, underlying);
}

AuthError AuthError::invalidBaseURL(const QString &base)
{
    // The base text is set inside a sentence that names the setting to check.
    return AuthError(Kind::invalidBaseURL,
                     QStringLiteral("Invalid base URL configuration: ") + base
                         + QStringLiteral(". Please check API_BASE_URL in environment settings."));
}

AuthError AuthError::invalidResponse(int statusCode)
{
    return AuthError(Kind::invalidResponse, QStringLiteral("Invalid response from server"), {}, statusCode);
}

AuthError AuthError::noTokensInResponse()
{
    return AuthError(Kind::noTokensInResponse, QStringLiteral("No tokens received in response"));
}

AuthError AuthError::unauthorized()
{
    // The status is fixed at 401 so statusCode() agrees with the kind, even when no reply carried
    // it.
    return AuthError(Kind::unauthorized, QStringLiteral("Unauthorized access"), {}, 401);
}

bool AuthError::isRejection() const
{
    // A 400 counts too, so a refused refresh token ends the session like a 401. Network and
    // decoding errors keep status 0 and never count.
    return kind() == Kind::unauthorized || statusCode() == 400;
}
