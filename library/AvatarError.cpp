/*
 * Factory functions for each AvatarError kind. Each pairs its kind with a readable description
 * and, for server answers, the status code and the server's message.
 */
#include "AvatarError.h"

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

AvatarError AvatarError::invalidResponse(int statusCode, std::optional<QString> serverMessage)
{
    // The description comes from answerDescription for "avatar" and the status, while the server's
    // text is kept alongside.
    return AvatarError(Kind::invalidResponse, answerDescription(u"avatar", statusCode), statusCode,
                       std::move(serverMessage));
}

AvatarError AvatarError::notAuthenticated()
{
    return AvatarError(Kind::notAuthenticated, QStringLiteral("Not signed in."));
}

AvatarError AvatarError::notFound()
{
    // notFound records status 404 even though no response is passed in.
    return AvatarError(Kind::notFound, QStringLiteral("The avatar was not found on the server."), 404);
}
