/*
 * Reads one stored message from its JSON fields. Only parent_id may be absent; decode throws
 * DecodingError when JsonReader cannot read one of the other fields.
 */
#include "ChatServerMessage.h"

#include "platform/JsonReader.h"

ChatServerMessage ChatServerMessage::decode(const JsonReader &json)
{
    ChatServerMessage message;
    message.id = json.integer(u"id");
    message.sender = json.string(u"sender");
    message.message = json.string(u"message");
    message.topic_id = json.string(u"topic_id");
    message.parent_id = json.optionalInteger(u"parent_id");
    message.created_at = json.string(u"created_at");
    return message;
}
