#pragma once

#include "ChatMode.h"
#include "QueuedMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The text frames of the chat socket, each one JSON object.
namespace ChatFrames {
// What the model says in place of a reply the backend failed to make.
inline const QString errorReply = QStringLiteral("Oops! Something went wrong ...");
// The backend's error for a message sent on a topic it does not have (any
// more).
inline const QString topicNotFound = QStringLiteral("Topic not found");

// {"type":"message","content":…,"data":{"mode":…[,"model_name":…]}[,"topic_id":…]}, compact.
QByteArray encodeMessage(const QString &content, const std::optional<QString> &topicId, ChatMode mode,
                         const std::optional<QString> &modelName);
// {"type":"ping","timestamp":"2025-03-01T09:15:00Z"}.
QByteArray encodePing(const QDateTime &now);

// An incoming frame: an error frame (tried first) becomes the complete
// model message errorReply, marked isError, on its "room_id"; a "message"
// event with "content" a message timed by its own timestamp or `now`;
// anything else (other types, no content, JSON that fits neither record) is
// nothing.
std::optional<QueuedMessage> decode(const QByteArray &frame, const QDateTime &now);
} // namespace ChatFrames
