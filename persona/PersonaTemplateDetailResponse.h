#pragma once

#include "PersonaRecordFields.h"

#include <QByteArray>
#include <QMetaType>

// One shared profile with all its persona fields: GET, POST and PUT on the
// template routes.
struct PersonaTemplateDetailResponse : PersonaRecordFields
{
    // Throws DecodingError.
    static PersonaTemplateDetailResponse decode(const QByteArray &json);
    bool operator==(const PersonaTemplateDetailResponse &) const = default;
};

Q_DECLARE_METATYPE(PersonaTemplateDetailResponse)
