#pragma once

#include "platform/AppError.h"

#include <optional>

// The error of the avatar-service client; the description is the fixed
// text of each case.
class RPMAPIError : public AppError
{
public:
    enum class Kind {
        httpError,
        decodingError,
        networkError,
        invalidURL,
        invalidResponse,
        unauthorized,
        notFound,
        serverError,
    };

    // message: the reply's body as text, nothing when it is not UTF-8.
    static RPMAPIError httpError(qint64 statusCode, const std::optional<QString> &message);
    static RPMAPIError decodingError(const QString &underlying);
    static RPMAPIError networkError(const QString &underlying);
    static RPMAPIError invalidURL();
    static RPMAPIError invalidResponse();
    static RPMAPIError unauthorized();
    static RPMAPIError notFound();
    static RPMAPIError serverError();

    Kind kind() const { return m_kind; }
    qint64 statusCode() const { return m_statusCode; }

private:
    RPMAPIError(Kind kind, const QString &description, qint64 statusCode = 0);

    Kind m_kind;
    qint64 m_statusCode;
};
