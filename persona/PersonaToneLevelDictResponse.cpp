/*
 * Decodes one tone level: three strings, plus numeric_value read as a double through
 * RecordJson::number.
 */
#include "PersonaToneLevelDictResponse.h"

#include "platform/JsonReader.h"
#include "platform/RecordJson.h"

PersonaToneLevelDictResponse PersonaToneLevelDictResponse::decode(const JsonReader &json)
{
    return {json.string(u"id"), json.string(u"label"), json.string(u"description"),
            RecordJson::number(json, u"numeric_value")};
}
