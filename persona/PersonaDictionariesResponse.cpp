/*
 * Turns the dictionaries answer into a PersonaDictionariesResponse. The body is parsed once, each
 * list of records is decoded element by element through its record type's decode, and the plain
 * fields are read directly. Nothing here catches, so a throw from any field, such as a missing
 * blocked_topics, leaves the caller with no partial result.
 */
#include "PersonaDictionariesResponse.h"

#include "PersonaJson.h"

namespace {
// Decodes every object under the key in answer order. A throw from one element ends the whole
// decode.
template<typename Record>
QList<Record> decodeEach(const JsonReader &json, QStringView key)
{
    QList<Record> records;
    for (const JsonReader &item : json.objects(key))
        records.append(Record::decode(item));
    return records;
}
} // namespace

PersonaDictionariesResponse PersonaDictionariesResponse::decode(const QByteArray &bytes)
{
    const JsonReader json = JsonReader::parse(bytes);
    PersonaDictionariesResponse dictionaries;
    dictionaries.interest_categories = decodeEach<PersonaInterestCategoryDictResponse>(json, u"interest_categories");
    // Required: a missing key throws DecodingError naming the key's path.
    dictionaries.blocked_topics = PersonaJson::stringList(json, u"blocked_topics");
    dictionaries.msg_length_options = decodeEach<PersonaStyleOptionDictResponse>(json, u"msg_length_options");
    dictionaries.initiative_options = decodeEach<PersonaStyleOptionDictResponse>(json, u"initiative_options");
    dictionaries.self_disclosure_options = decodeEach<PersonaStyleOptionDictResponse>(json, u"self_disclosure_options");
    dictionaries.addressing_style_options =
        decodeEach<PersonaStyleOptionDictResponse>(json, u"addressing_style_options");
    dictionaries.tone_levels = decodeEach<PersonaToneLevelDictResponse>(json, u"tone_levels");
    // The default ids are kept as plain text, exactly as the answer gives them.
    dictionaries.default_msg_length_id = json.string(u"default_msg_length_id");
    dictionaries.default_initiative_id = json.string(u"default_initiative_id");
    dictionaries.default_self_disclosure_id = json.string(u"default_self_disclosure_id");
    dictionaries.default_addressing_style_id = json.string(u"default_addressing_style_id");
    dictionaries.default_tone_level_id = json.string(u"default_tone_level_id");
    dictionaries.schema_version = json.integer(u"schema_version");
    return dictionaries;
}
