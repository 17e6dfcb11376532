#include "ChatError.h"

ChatError::ChatError(Kind kind, const QString &description)
    : AppError(description)
    , m_kind(kind)
{
}

ChatError ChatError::networkError(const QString &underlying)
{
    return ChatError(Kind::networkError, QStringLiteral("The connection to the chat server failed: ") + underlying);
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

ChatError ChatError::serverError(const QString &text, qint64 code, const std::optional<QString> &roomId)
{
    ChatError error(Kind::serverError, text);
    error.m_serverCode = code;
    error.m_roomId = roomId;
    return error;
}
