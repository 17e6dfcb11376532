/*
 * Decodes a token pair from a JSON object; the braces fill the fields in declaration order, so the
 * keys must stay in that order.
 */
#include "AuthTokens.h"

#include "platform/JsonReader.h"

AuthTokens AuthTokens::decode(const JsonReader &json)
{
    return AuthTokens{json.string(u"access_token"), json.string(u"refresh_token"), json.string(u"token_type"),
                      json.integer(u"expires_in")};
}
