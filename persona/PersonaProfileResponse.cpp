/*
 * Decodes an avatar's profile reply. decodeFields fills the persona fields it shares with
 * templates, then the three fields only this record carries are read.
 */
#include "PersonaProfileResponse.h"

#include "PersonaJson.h"

PersonaProfileResponse PersonaProfileResponse::decode(const QByteArray &bytes)
{
    const JsonReader json = JsonReader::parse(bytes);
    PersonaProfileResponse profile;
    profile.decodeFields(json);
    profile.avatar_id = json.integer(u"avatar_id");
    profile.is_custom = RecordJson::boolean(json, u"is_custom");
    profile.template_id = json.optionalString(u"template_id");
    return profile;
}
