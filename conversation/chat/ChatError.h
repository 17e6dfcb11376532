#pragma once

#include "platform/AppError.h"

// The error of ChatService. The description is English and fit to show;
// the controls panel words what the user sees from it.
class ChatError : public AppError
{
public:
    enum class Kind { networkError, decodingError, invalidURL, invalidResponse, notConnected };

    // networkError: the chat socket could not be opened (nothing listens,
    // no such host), the server refused it (`reason`: its HTTP status), or
    // the open connection was lost. `reason` is the socket's own word for
    // it, if any.
    static ChatError unreachable(const QString &reason);
    static ChatError refused(const QString &reason);
    static ChatError connectionLost(const QString &reason);
    static ChatError decodingError(const QString &underlying);
    static ChatError invalidURL();
    // statusCode: the status outside 200..299, 0 when there was none.
    static ChatError invalidResponse(int statusCode = 0);
    static ChatError notConnected();

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }

private:
    ChatError(Kind kind, const QString &description);

    Kind m_kind;
    int m_statusCode = 0;
};
