/*
 * Holds the dictionaries answer field for field, under the answer's own key names. Choice lists
 * sit first and their default ids after them.
 */
#pragma once

#include "PersonaInterestCategoryDictResponse.h"
#include "PersonaStyleOptionDictResponse.h"
#include "PersonaToneLevelDictResponse.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// Everything the persona builder offers for choice: GET
// "/persona/dictionaries".
struct PersonaDictionariesResponse
{
    QList<PersonaInterestCategoryDictResponse> interest_categories;
    QStringList blocked_topics;
    QList<PersonaStyleOptionDictResponse> msg_length_options;
    QList<PersonaStyleOptionDictResponse> initiative_options;
    QList<PersonaStyleOptionDictResponse> self_disclosure_options;
    QList<PersonaStyleOptionDictResponse> addressing_style_options;
    QList<PersonaToneLevelDictResponse> tone_levels;
    QString default_msg_length_id;
    QString default_initiative_id;
    QString default_self_disclosure_id;
    QString default_addressing_style_id;
    QString default_tone_level_id;
    // A decoded value always replaces the 0 set here, since decode reads it with every other
    // field.
    qint64 schema_version = 0;

    // Throws DecodingError.
    static PersonaDictionariesResponse decode(const QByteArray &json);
    // Compares every member in declaration order, and each list element by element.
    bool operator==(const PersonaDictionariesResponse &) const = default;
};
