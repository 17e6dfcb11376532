/*
 * Fills the persona fields shared by profile and template replies from one JSON object, key by
 * key.
 */
#include "PersonaRecordFields.h"

#include "PersonaJson.h"

void PersonaRecordFields::decodeFields(const JsonReader &json)
{
    // Any reader that throws stops the fill partway, with the earlier fields already assigned; the
    // callers decode into a local record, which the exception discards.
    id = json.string(u"id");
    archetype = json.string(u"archetype");
    // preset_key and background are read with optionalString into optional members; the other
    // strings are read with string.
    preset_key = json.optionalString(u"preset_key");
    core_traits = PersonaJson::stringList(json, u"core_traits");
    interests = PersonaJson::stringList(json, u"interests");
    background = json.optionalString(u"background");
    msg_length = json.string(u"msg_length");
    initiative = json.string(u"initiative");
    self_disclosure = json.string(u"self_disclosure");
    addressing_style = json.string(u"addressing_style");
    topic_blocked = PersonaJson::stringList(json, u"topic_blocked");
    tone_friendliness = RecordJson::number(json, u"tone_friendliness");
    tone_warmth = RecordJson::number(json, u"tone_warmth");
    tone_energy = RecordJson::number(json, u"tone_energy");
    tone_humor_level = RecordJson::number(json, u"tone_humor_level");
    tone_emoji_freq = RecordJson::number(json, u"tone_emoji_freq");
    created_at = json.string(u"created_at");
    updated_at = json.string(u"updated_at");
}
