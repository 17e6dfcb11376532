#pragma once

#include <QObject>
#include <QString>

#include <optional>

class JsonReader;

// One stored message as the paged message route returns it. `created_at` is
// kept as text: ChatService::convertToChatMessage reads it.
struct ChatServerMessage
{
    Q_GADGET

public:
    qint64 id = 0; // the backend's number; not carried into a ChatMessage
    QString topic_id;
    QString sender; // "user" in any letter case, anything else the model
    std::optional<qint64> parent_id;
    QString message;
    QString created_at;

    // Throws DecodingError.
    static ChatServerMessage decode(const JsonReader &json);

    bool operator==(const ChatServerMessage &) const = default;
};
