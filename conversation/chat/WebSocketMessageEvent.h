#pragma once

#include <QString>

#include <optional>

class JsonReader;

// A frame of the chat socket that carries a reply chunk. Its "content" is
// the whole reply so far.
struct WebSocketMessageEvent
{
    struct MessageEventData
    {
        std::optional<QString> role; // "user" for an echo of the user's text
        std::optional<QString> timestamp;
        std::optional<bool> complete; // true on the last chunk
        std::optional<QString> emotion_hint;
        std::optional<QString> model_name;
    };

    QString type;
    std::optional<QString> content;
    std::optional<QString> topic_id;
    std::optional<MessageEventData> data;

    // Throws DecodingError.
    static WebSocketMessageEvent decode(const JsonReader &json);
};
