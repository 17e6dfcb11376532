#pragma once

#include <QString>

#include <optional>

class JsonReader;

// A frame of the chat socket that reports a failure of the backend.
struct WebSocketErrorResponse
{
    QString error;
    qint64 code = 0;
    std::optional<QString> room_id; // the topic the failure belongs to

    // Throws DecodingError.
    static WebSocketErrorResponse decode(const JsonReader &json);
};
