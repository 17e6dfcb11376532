#pragma once

#include "JsonReader.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// The JSON value kinds that JsonReader leaves to its users, read by the
// same rules: required members present with their type, optional ones absent
// or null; every failure is a DecodingError naming the key.
namespace RecordJson {
bool boolean(const JsonReader &json, QStringView key);
std::optional<bool> optionalBoolean(const JsonReader &json, QStringView key);
double number(const JsonReader &json, QStringView key);

// The list of objects at the top of the bytes, each handed to decode.
template<typename Record, typename Decode>
QList<Record> decodeArray(const QByteArray &bytes, Decode decode);

// The object as compact JSON bytes.
QByteArray compact(const QJsonObject &object);

QJsonArray parseArray(const QByteArray &bytes);
} // namespace RecordJson

template<typename Record, typename Decode>
QList<Record> RecordJson::decodeArray(const QByteArray &bytes, Decode decode)
{
    const QJsonArray array = parseArray(bytes);
    QList<Record> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            throw DecodingError(QStringLiteral("Expected an object at index %1").arg(i));
        records.append(decode(JsonReader(array.at(i).toObject(), QStringLiteral("[%1]").arg(i))));
    }
    return records;
}
