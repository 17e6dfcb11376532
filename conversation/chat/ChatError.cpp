/*
 * Builds each ChatError from a kind and a fixed English description, which it hands to AppError.
 * The three network constructors pass the socket's reason through withReason. Only invalidResponse
 * also keeps a status code.
 */
#include "ChatError.h"

ChatError::ChatError(Kind kind, const QString &description)
    : AppError(description)
    , m_kind(kind)
{
}

// unreachable, refused and connectionLost all share Kind::networkError and differ only in their
// description. Code that must tell them apart cannot do so by kind.
ChatError ChatError::unreachable(const QString &reason)
{
    return ChatError(Kind::networkError, withReason(QStringLiteral("Could not reach the chat server"), reason));
}

ChatError ChatError::refused(const QString &reason)
{
    return ChatError(Kind::networkError, withReason(QStringLiteral("The chat server refused the connection"), reason));
}

ChatError ChatError::connectionLost(const QString &reason)
{
    return ChatError(Kind::networkError, withReason(QStringLiteral("The connection to the chat server was lost"), reason));
}

ChatError ChatError::decodingError(const QString &underlying)
{
    return ChatError(Kind::decodingError, QStringLiteral("The chat data could not be read: ") + underlying);
}

ChatError ChatError::invalidURL()
{
    return ChatError(Kind::invalidURL, QStringLiteral("The chat server's address is not valid."));
}

ChatError ChatError::invalidResponse(int statusCode)
{
    // A zero status picks the generic wording. 404 gives "The chat server answered with status
    // 404."
    ChatError error(Kind::invalidResponse,
                    statusCode ? QStringLiteral("The chat server answered with status %1.").arg(statusCode)
                               : QStringLiteral("The chat server's answer was not valid."));
    error.m_statusCode = statusCode;
    return error;
}

ChatError ChatError::notConnected()
{
    return ChatError(Kind::notConnected, QStringLiteral("Not connected to the chat server."));
}
