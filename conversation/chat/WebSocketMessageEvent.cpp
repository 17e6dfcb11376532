/*
 * Reads a reply-chunk frame. Type is required, content and topic id are optional, and the nested
 * data fields are filled only when the frame has a data object.
 */
#include "WebSocketMessageEvent.h"

#include "platform/JsonReader.h"
#include "platform/RecordJson.h"

WebSocketMessageEvent WebSocketMessageEvent::decode(const JsonReader &json)
{
    WebSocketMessageEvent event;
    event.type = json.string(u"type");
    event.content = json.optionalString(u"content");
    event.topic_id = json.optionalString(u"topic_id");
    // Without a data object, event.data stays empty instead of holding a record whose fields are
    // all empty.
    if (const std::optional<JsonReader> data = json.optionalObject(u"data")) {
        MessageEventData fields;
        fields.role = data->optionalString(u"role");
        fields.timestamp = data->optionalString(u"timestamp");
        fields.complete = RecordJson::optionalBoolean(*data, u"complete");
        fields.emotion_hint = data->optionalString(u"emotion_hint");
        fields.model_name = data->optionalString(u"model_name");
        event.data = fields;
    }
    return event;
}
