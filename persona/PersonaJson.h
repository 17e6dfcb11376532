#pragma once

#include "library/RecordJson.h"
#include "platform/JsonReader.h"

#include <QJsonObject>
#include <QStringList>

// The decoding and encoding rules that the persona records share: strict
// required members (RecordJson), lists of text, the persona fields that an
// avatar's profile and a shared profile both carry, and tone numbers that
// must be finite to be sent.
namespace PersonaJson {
// A required array whose every element is a string.
QStringList stringList(const JsonReader &json, QStringView key);

// Throws PersonaError::decodingError when the value is not a finite number:
// JSON has no spelling for it.
void insertTone(QJsonObject &object, const QString &key, double value);

// The persona fields of PersonaProfileResponse and
// PersonaTemplateDetailResponse, read into either record.
template<typename Record>
void decodePersonaFields(const JsonReader &json, Record &record)
{
    record.id = json.string(u"id");
    record.archetype = json.string(u"archetype");
    record.preset_key = json.optionalString(u"preset_key");
    record.core_traits = stringList(json, u"core_traits");
    record.interests = stringList(json, u"interests");
    record.background = json.optionalString(u"background");
    record.msg_length = json.string(u"msg_length");
    record.initiative = json.string(u"initiative");
    record.self_disclosure = json.string(u"self_disclosure");
    record.addressing_style = json.string(u"addressing_style");
    record.topic_blocked = stringList(json, u"topic_blocked");
    record.tone_friendliness = RecordJson::number(json, u"tone_friendliness");
    record.tone_warmth = RecordJson::number(json, u"tone_warmth");
    record.tone_energy = RecordJson::number(json, u"tone_energy");
    record.tone_humor_level = RecordJson::number(json, u"tone_humor_level");
    record.tone_emoji_freq = RecordJson::number(json, u"tone_emoji_freq");
    record.created_at = json.string(u"created_at");
    record.updated_at = json.string(u"updated_at");
}
} // namespace PersonaJson
