#include "PersonaTemplateDetailResponse.h"

#include "PersonaJson.h"

PersonaTemplateDetailResponse PersonaTemplateDetailResponse::decode(const QByteArray &bytes)
{
    PersonaTemplateDetailResponse detail;
    PersonaJson::decodePersonaFields(JsonReader::parse(bytes), detail);
    return detail;
}
