/*
 * Encodes the preset update as compact JSON with exactly is_custom and preset_key.
 */
#include "PersonaPresetUpdateRequest.h"

#include "platform/RecordJson.h"

QByteArray PersonaPresetUpdateRequest::encode() const
{
    return RecordJson::compact(
        QJsonObject{{QStringLiteral("is_custom"), is_custom}, {QStringLiteral("preset_key"), preset_key}});
}
