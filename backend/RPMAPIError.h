#pragma once

#include "platform/ClientError.h"

#include <optional>

enum class RPMAPIErrorKind {
    httpError,
    decodingError,
    networkError,
    invalidURL,
    invalidResponse,
    unauthorized,
    notFound,
    serverError,
};

// The error of the avatar-service client; the description is the fixed
// text of each case.
class RPMAPIError : public ClientErrorOf<RPMAPIErrorKind>
{
public:
    // message: the reply's body as text, nothing when it is not UTF-8.
    static RPMAPIError httpError(qint64 statusCode, const std::optional<QString> &message);
    static RPMAPIError decodingError(const QString &underlying);
    static RPMAPIError networkError(const QString &underlying);
    static RPMAPIError invalidURL();
    static RPMAPIError invalidResponse();
    static RPMAPIError unauthorized();
    static RPMAPIError notFound();
    static RPMAPIError serverError();

private:
    using ClientErrorOf::ClientErrorOf;
};
