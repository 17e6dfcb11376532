#pragma once

#include <QString>

class JsonReader;

// One choice of a communication-style list (message length, initiative,
// self-disclosure, addressing style) with the texts the builder shows.
struct PersonaStyleOptionDictResponse
{
    QString id;
    QString label;
    QString description;

    // Throws DecodingError.
    static PersonaStyleOptionDictResponse decode(const JsonReader &json);
    bool operator==(const PersonaStyleOptionDictResponse &) const = default;
};
