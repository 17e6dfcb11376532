/*
 * Decodes a shared profile reply. A template carries only the common persona fields, so
 * decodeFields fills all of it.
 */
#include "PersonaTemplateDetailResponse.h"

#include "platform/JsonReader.h"

PersonaTemplateDetailResponse PersonaTemplateDetailResponse::decode(const QByteArray &bytes)
{
    PersonaTemplateDetailResponse detail;
    detail.decodeFields(JsonReader::parse(bytes));
    return detail;
}
