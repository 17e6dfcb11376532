/*
 * Decodes presets from the presets answer. decodeList hands each array element to decode through
 * RecordJson::decodeArray.
 */
#include "PersonaPresetResponse.h"

#include "PersonaJson.h"

PersonaPresetResponse PersonaPresetResponse::decode(const JsonReader &json)
{
    PersonaPresetResponse preset;
    preset.id = json.string(u"id");
    preset.display_name = json.string(u"display_name");
    preset.short_label = json.string(u"short_label");
    preset.description = json.string(u"description");
    // Both lists are required, and a missing one throws DecodingError.
    preset.core_traits = PersonaJson::stringList(json, u"core_traits");
    preset.interests = PersonaJson::stringList(json, u"interests");
    return preset;
}

QList<PersonaPresetResponse> PersonaPresetResponse::decodeList(const QByteArray &json)
{
    return RecordJson::decodeArray<PersonaPresetResponse>(json, [](const JsonReader &item) { return decode(item); });
}
