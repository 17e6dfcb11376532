/*
 * Decodes the backend's anonymous-user reply; the two keys fill the fields in declaration order.
 */
#include "CreateAnonymousUserResponse.h"

#include "platform/JsonReader.h"

CreateAnonymousUserResponse CreateAnonymousUserResponse::decode(const JsonReader &json)
{
    return CreateAnonymousUserResponse{json.string(u"id"), json.string(u"token")};
}
