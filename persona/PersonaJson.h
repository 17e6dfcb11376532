#pragma once

#include "platform/JsonReader.h"
#include "platform/RecordJson.h"

#include <QJsonObject>
#include <QStringList>

// The decoding and encoding rules that the persona records share beyond
// RecordJson's: required lists of text, and tone numbers that must be finite
// to be sent.
namespace PersonaJson {
// A required array whose every element is a string.
QStringList stringList(const JsonReader &json, QStringView key);

// Throws PersonaError::decodingError when the value is not a finite number:
// JSON has no spelling for it.
void insertTone(QJsonObject &object, const QString &key, double value);
} // namespace PersonaJson
