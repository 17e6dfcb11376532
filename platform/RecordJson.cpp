/*
 * Adds boolean, number, compact-serialisation and array-parsing helpers that follow JsonReader's
 * rules from outside the class: absent and null are treated alike, a wrong type throws
 * DecodingError with the key's path, and a missing required key throws its own message.
 */
#include "RecordJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
std::optional<QJsonValue> member(const JsonReader &json, QStringView key)
{
    const QJsonValue value = json.json().value(key);
    // Null counts as absent, so an optional field written as null decodes to nullopt and a
    // required one is reported as missing.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

[[noreturn]] void mismatch(const JsonReader &json, QStringView key, const char *expected)
{
    throw DecodingError(QStringLiteral("Expected %1 for key \"%2\"").arg(QLatin1String(expected), json.pathOf(key)));
}
} // namespace

std::optional<bool> RecordJson::optionalBoolean(const JsonReader &json, QStringView key)
{
    const std::optional<QJsonValue> value = member(json, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        mismatch(json, key, "a boolean");
    return value->toBool();
}

bool RecordJson::boolean(const JsonReader &json, QStringView key)
{
    const std::optional<bool> value = optionalBoolean(json, key);
    if (!value)
        throw DecodingError(QStringLiteral("Missing key \"%1\"").arg(json.pathOf(key)));
    return *value;
}

double RecordJson::number(const JsonReader &json, QStringView key)
{
    const std::optional<QJsonValue> value = member(json, key);
    if (!value)
        throw DecodingError(QStringLiteral("Missing key \"%1\"").arg(json.pathOf(key)));
    // isDouble is true for any JSON number, so an integer such as 3 is accepted and returned as
    // 3.0.
    if (!value->isDouble())
        mismatch(json, key, "a number");
    return value->toDouble();
}

QByteArray RecordJson::compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonArray RecordJson::parseArray(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Parse errors carry Qt's own message; a valid document that is an object rather than an array
    // fails separately.
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("The data is not valid JSON: %1").arg(error.errorString()));
    if (!document.isArray())
        throw DecodingError(QStringLiteral("Expected a JSON array"));
    return document.array();
}
