#pragma once

#include "platform/AppError.h"

#include <optional>

// The error of ChatService. The description is English and fit to show;
// the controls panel words what the user sees from it.
class ChatError : public AppError
{
public:
    enum class Kind { networkError, decodingError, invalidURL, invalidResponse, notConnected, serverError };

    // The socket failed or the connection was lost.
    static ChatError networkError(const QString &underlying);
    static ChatError decodingError(const QString &underlying);
    static ChatError invalidURL();
    // statusCode: the status outside 200..299, 0 when there was none.
    static ChatError invalidResponse(int statusCode = 0);
    static ChatError notConnected();
    // An error frame of the backend: its text, code and topic.
    static ChatError serverError(const QString &text, qint64 code, const std::optional<QString> &roomId);

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }
    // The error frame's code and "room_id" (serverError).
    qint64 serverCode() const { return m_serverCode; }
    const std::optional<QString> &roomId() const { return m_roomId; }

private:
    ChatError(Kind kind, const QString &description);

    Kind m_kind;
    int m_statusCode = 0;
    qint64 m_serverCode = 0;
    std::optional<QString> m_roomId;
};
