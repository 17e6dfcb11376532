/*
 * Holds the JSON helpers that persona records share when they decode and encode.
 */
#include "PersonaJson.h"

#include "PersonaError.h"

#include <cmath>

namespace PersonaJson {
QStringList stringList(const JsonReader &json, QStringView key)
{
    std::optional<QStringList> list = json.optionalStringList(key);
    // An empty result is reported as a missing key, with the key's full path.
    if (!list)
        throw DecodingError(QStringLiteral("Missing key \"%1\"").arg(json.pathOf(key)));
    return std::move(*list);
}

void insertTone(QJsonObject &object, const QString &key, double value)
{
    // NaN and infinities are refused before insertion, and the error names the key.
    if (!std::isfinite(value))
        throw PersonaError::decodingError(QStringLiteral("\"%1\" is not a finite number").arg(key));
    object.insert(key, value);
}
} // namespace PersonaJson
