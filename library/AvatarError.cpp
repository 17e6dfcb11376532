#include "AvatarError.h"

AvatarError::AvatarError(Kind kind, const QString &description, int statusCode)
    : AppError(description)
    , m_kind(kind)
    , m_statusCode(statusCode)
{
}

AvatarError AvatarError::networkError(const QString &underlying)
{
    return AvatarError(Kind::networkError, QStringLiteral("Network error: ") + underlying);
}

AvatarError AvatarError::decodingError(const QString &underlying)
{
    return AvatarError(Kind::decodingError, QStringLiteral("The avatar data could not be read: ") + underlying);
}

AvatarError AvatarError::invalidURL()
{
    return AvatarError(Kind::invalidURL, QStringLiteral("The avatar address is not valid."));
}

AvatarError AvatarError::invalidResponse(int statusCode)
{
    return AvatarError(Kind::invalidResponse,
                       statusCode ? QStringLiteral("The server answered the avatar request with status %1.").arg(statusCode)
                                  : QStringLiteral("The server's answer to the avatar request was not valid."),
                       statusCode);
}

AvatarError AvatarError::notAuthenticated()
{
    return AvatarError(Kind::notAuthenticated, QStringLiteral("Not signed in."));
}

AvatarError AvatarError::notFound()
{
    return AvatarError(Kind::notFound, QStringLiteral("The avatar was not found on the server."), 404);
}
