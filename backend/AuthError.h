#pragma once

#include "platform/AppError.h"

// The error of the sign-in client and of the authorized request path. The
// description is the fixed text of each case.
class AuthError : public AppError
{
public:
    enum class Kind {
        invalidURL,
        networkError,
        decodingError,
        invalidBaseURL,
        invalidResponse,
        noTokensInResponse,
        unauthorized,
    };

    static AuthError invalidURL(const QString &text);
    static AuthError networkError(const QString &underlying);
    static AuthError decodingError(const QString &underlying);
    static AuthError invalidBaseURL(const QString &base);
    // statusCode: the rejected status, 0 when the reply was no HTTP reply.
    static AuthError invalidResponse(int statusCode = 0);
    static AuthError noTokensInResponse();
    static AuthError unauthorized();

    Kind kind() const { return m_kind; }
    // The underlying error's description (networkError, decodingError).
    const QString &underlying() const { return m_underlying; }
    int statusCode() const { return m_statusCode; }

    // The backend turned the request down (401 or 400), as opposed to not
    // answering or answering nonsense.
    bool isRejection() const;

private:
    AuthError(Kind kind, const QString &description, QString underlying = {}, int statusCode = 0);

    Kind m_kind;
    QString m_underlying;
    int m_statusCode;
};
