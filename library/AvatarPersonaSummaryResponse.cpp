/*
 * Decodes archetype and is_custom as required fields and preset_key as an optional one.
 */
#include "AvatarPersonaSummaryResponse.h"

#include "platform/RecordJson.h"

AvatarPersonaSummaryResponse AvatarPersonaSummaryResponse::decode(const JsonReader &json)
{
    return AvatarPersonaSummaryResponse{json.string(u"archetype"), RecordJson::boolean(json, u"is_custom"),
                                        json.optionalString(u"preset_key")};
}
