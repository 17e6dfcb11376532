/*
 * Decodes one style option from its id, label and description keys, each read as a string.
 */
#include "PersonaStyleOptionDictResponse.h"

#include "platform/JsonReader.h"

PersonaStyleOptionDictResponse PersonaStyleOptionDictResponse::decode(const JsonReader &json)
{
    return {json.string(u"id"), json.string(u"label"), json.string(u"description")};
}
