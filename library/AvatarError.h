#pragma once

#include "platform/AppError.h"

// The error of the backend's avatar client (AvatarService).
class AvatarError : public AppError
{
public:
    enum class Kind { networkError, decodingError, invalidURL, invalidResponse, notAuthenticated, notFound };

    static AvatarError networkError(const QString &underlying);
    static AvatarError decodingError(const QString &underlying);
    static AvatarError invalidURL();
    // statusCode: the status that was not accepted.
    static AvatarError invalidResponse(int statusCode = 0);
    static AvatarError notAuthenticated();
    static AvatarError notFound();

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }

private:
    AvatarError(Kind kind, const QString &description, int statusCode = 0);

    Kind m_kind;
    int m_statusCode;
};
