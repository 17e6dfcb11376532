#pragma once

#include "platform/ClientError.h"

enum class AvatarErrorKind { networkError, decodingError, invalidURL, invalidResponse, notAuthenticated, notFound };

// The error of the backend's avatar client (AvatarService).
class AvatarError : public ClientErrorOf<AvatarErrorKind>
{
public:
    static AvatarError networkError(const QString &underlying);
    static AvatarError decodingError(const QString &underlying);
    static AvatarError invalidURL();
    // statusCode: the status that was not accepted; serverMessage: what the
    // server said with it.
    static AvatarError invalidResponse(int statusCode = 0, std::optional<QString> serverMessage = {});
    static AvatarError notAuthenticated();
    static AvatarError notFound();

private:
    using ClientErrorOf::ClientErrorOf;
};
