#pragma once

#include "AppError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// A reply or file that does not hold the record it should.
class DecodingError : public AppError
{
public:
    using AppError::AppError;
};

// Reads one JSON object by the rules all our records share: a required
// member must be present with its type; an optional one may be absent or
// null; keys the record does not name are ignored. Every failure throws
// DecodingError naming the key.
class JsonReader
{
public:
    explicit JsonReader(QJsonObject object, QString path = {});
    // Throws DecodingError when the bytes are not a JSON object.
    static JsonReader parse(const QByteArray &json);
    // The elements of a JSON array whose every element is an object, each
    // with its path ("[3]"); throws DecodingError otherwise.
    static QList<JsonReader> parseArray(const QByteArray &json);

    QString string(QStringView key) const;
    std::optional<QString> optionalString(QStringView key) const;
    // Whole numbers only.
    qint64 integer(QStringView key) const;
    std::optional<qint64> optionalInteger(QStringView key) const;
    // Any JSON number.
    std::optional<double> optionalNumber(QStringView key) const;
    // An array whose every element is a string.
    std::optional<QStringList> optionalStringList(QStringView key) const;
    JsonReader object(QStringView key) const;
    std::optional<JsonReader> optionalObject(QStringView key) const;
    // A required array whose every element is an object.
    QList<JsonReader> objects(QStringView key) const;

    const QJsonObject &json() const { return m_object; }
    QString pathOf(QStringView key) const;

    // The same object with snake_case keys turned into camelCase, at every
    // level: each "_" is dropped and the letter after it upper-cased.
    JsonReader withKeysFromSnakeCase() const;

private:
    // The member, or nothing when absent or null.
    std::optional<QJsonValue> member(QStringView key) const;
    [[noreturn]] void typeMismatch(QStringView key, const char *expected) const;
    template<typename T>
    T required(std::optional<T> value, QStringView key) const;

    QJsonObject m_object;
    QString m_path;
};

// decode(bytes), with a DecodingError thrown as the client's own error, the
// one makeError(description) returns.
template<typename Decode, typename MakeError>
auto decodedOrThrow(const QByteArray &bytes, Decode decode, MakeError makeError)
{
    try {
        return decode(bytes);
    } catch (const DecodingError &error) {
        throw makeError(error.description());
    }
}
