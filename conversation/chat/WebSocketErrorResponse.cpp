/*
 * Reads an error frame: the error text and code are required, and the room id is optional.
 */
#include "WebSocketErrorResponse.h"

#include "platform/JsonReader.h"

WebSocketErrorResponse WebSocketErrorResponse::decode(const JsonReader &json)
{
    WebSocketErrorResponse response;
    response.error = json.string(u"error");
    response.code = json.integer(u"code");
    response.room_id = json.optionalString(u"room_id");
    return response;
}
