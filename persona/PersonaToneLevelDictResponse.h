#pragma once

#include <QString>

class JsonReader;

// One tone level with its texts and the number a profile's tone fields
// carry for it.
struct PersonaToneLevelDictResponse
{
    QString id; // "low", "medium" or "high"
    QString label;
    QString description;
    double numeric_value = 0;

    // Throws DecodingError.
    static PersonaToneLevelDictResponse decode(const JsonReader &json);
    bool operator==(const PersonaToneLevelDictResponse &) const = default;
};
