/*
 * Turns outgoing messages and pings into compact single-line JSON text frames, and incoming frames
 * into QueuedMessage values. Decoding parses the JSON once, then tries the error record before the
 * message event. A DecodingError in either record is swallowed into nothing, so a malformed or
 * unknown frame is dropped rather than thrown to the socket handler.
 */
#include "ChatFrames.h"

#include "ChatDate.h"
#include "WebSocketErrorResponse.h"
#include "WebSocketMessageEvent.h"

#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A decoding failure here only means "not an error frame", so decode can go on to try the message
// event.
std::optional<WebSocketErrorResponse> errorFrame(const JsonReader &json)
{
    try {
        return WebSocketErrorResponse::decode(json);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

std::optional<WebSocketMessageEvent> messageEvent(const JsonReader &json)
{
    try {
        return WebSocketMessageEvent::decode(json);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}
} // namespace

QByteArray ChatFrames::encodeMessage(const QString &content, const std::optional<QString> &topicId, ChatMode mode,
                                     const std::optional<QString> &modelName)
{
    QJsonObject data{{QStringLiteral("mode"), chatModeRawValue(mode)}};
    // Without a model name the key is left out entirely; it is never sent as null.
    if (modelName)
        data.insert(QStringLiteral("model_name"), *modelName);
    QJsonObject frame{{QStringLiteral("type"), QStringLiteral("message")},
                      {QStringLiteral("content"), content},
                      {QStringLiteral("data"), data}};
    if (topicId)
        frame.insert(QStringLiteral("topic_id"), *topicId);
    return compact(frame);
}

QByteArray ChatFrames::encodePing(const QDateTime &now)
{
    return compact({{QStringLiteral("type"), QStringLiteral("ping")}, {QStringLiteral("timestamp"), ChatDate::write(now)}});
}

std::optional<QueuedMessage> ChatFrames::decode(const QByteArray &frame, const QDateTime &now)
{
    std::optional<JsonReader> json;
    try {
        json = JsonReader::parse(frame);
    } catch (const DecodingError &) {
        return std::nullopt;
    }
    // The error record is tried first, so JSON that fits both records becomes the error reply.
    if (const std::optional<WebSocketErrorResponse> failure = errorFrame(*json)) {
        QueuedMessage queued;
        queued.message.role = ChatMessage::ChatRole::model;
        queued.message.content = ChatFrames::errorReply;
        queued.message.timestamp = now;
        queued.message.isError = true;
        queued.isComplete = true;
        // The backend's own error text is kept so that the reply stream can compare it with
        // topicNotFound.
        queued.topicId = failure->room_id;
        queued.backendError = failure->error;
        return queued;
    }
    const std::optional<WebSocketMessageEvent> event = messageEvent(*json);
    // Events of other types, and message events without content, yield nothing.
    if (!event || event->type != QLatin1String("message") || !event->content)
        return std::nullopt;
    // A missing data object acts as an empty one: model role, no timestamp, not complete.
    const WebSocketMessageEvent::MessageEventData data = event->data.value_or(WebSocketMessageEvent::MessageEventData{});
    QueuedMessage queued;
    // Any role other than exactly "user", including a missing role, counts as the model.
    queued.message.role = data.role == QLatin1String("user") ? ChatMessage::ChatRole::user : ChatMessage::ChatRole::model;
    queued.message.content = *event->content;
    // The event's timestamp must have no fractional seconds. A timestamp that does not read falls
    // back to `now`.
    queued.message.timestamp = data.timestamp ? ChatDate::read(*data.timestamp, ChatDate::Fraction::forbidden).value_or(now)
                                              : now;
    queued.message.emotionHint = data.emotion_hint;
    // When "complete" is absent, the chunk is treated as not the last one.
    queued.isComplete = data.complete.value_or(false);
    queued.topicId = event->topic_id;
    return queued;
}
