/*
 * Decodes the shared-profile list. decodeList hands each array element to decode, which reads the
 * six keys of one summary.
 */
#include "PersonaTemplateSummaryResponse.h"

#include "PersonaJson.h"

PersonaTemplateSummaryResponse PersonaTemplateSummaryResponse::decode(const JsonReader &json)
{
    PersonaTemplateSummaryResponse summary;
    summary.id = json.string(u"id");
    summary.archetype = json.string(u"archetype");
    // background and preset_key are optional; the other four keys are read with string.
    summary.background = json.optionalString(u"background");
    summary.preset_key = json.optionalString(u"preset_key");
    summary.created_at = json.string(u"created_at");
    summary.updated_at = json.string(u"updated_at");
    return summary;
}

QList<PersonaTemplateSummaryResponse> PersonaTemplateSummaryResponse::decodeList(const QByteArray &json)
{
    // The lambda adapts the static decode to the element callback that decodeArray takes.
    return RecordJson::decodeArray<PersonaTemplateSummaryResponse>(json,
                                                                   [](const JsonReader &item) { return decode(item); });
}
