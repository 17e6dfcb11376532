#pragma once

#include "platform/ClientError.h"

enum class AuthErrorKind {
    invalidURL,
    networkError,
    decodingError,
    invalidBaseURL,
    invalidResponse,
    noTokensInResponse,
    unauthorized,
};

// The error of the sign-in client and of the authorized request path. The
// description is the fixed text of each case.
class AuthError : public ClientErrorOf<AuthErrorKind>
{
public:
    static AuthError invalidURL(const QString &text);
    static AuthError networkError(const QString &underlying);
    static AuthError decodingError(const QString &underlying);
    static AuthError invalidBaseURL(const QString &base);
    // statusCode: the rejected status, 0 when the reply was no HTTP reply.
    static AuthError invalidResponse(int statusCode = 0);
    static AuthError noTokensInResponse();
    static AuthError unauthorized();

    // The underlying error's description (networkError, decodingError).
    const QString &underlying() const { return m_underlying; }

    // The backend turned the request down (401 or 400), as opposed to not
    // answering or answering nonsense.
    bool isRejection() const;

private:
    AuthError(Kind kind, const QString &description, QString underlying = {}, int statusCode = 0);

    QString m_underlying;
};
