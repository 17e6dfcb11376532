/*
 * Builds one asset entry from JSON: the id is required, the other four fields are optional.
 */
#include "AssetMetadata.h"

#include "platform/JsonReader.h"

AssetMetadata AssetMetadata::decode(const JsonReader &json)
{
    return AssetMetadata{json.string(u"id"), json.optionalString(u"name"), json.optionalString(u"type"),
                         json.optionalString(u"gender"), json.optionalString(u"icon")};
}
