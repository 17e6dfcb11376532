/*
 * Reads JSON with errors that name the path of the value that failed. parse() and parseArray()
 * check the top level and return readers, each holding one object and its path. pathOf() extends
 * that path for every key, so readers nested through object(), optionalObject() and objects()
 * report full paths. Optional getters give nothing for missing or null keys and throw on a wrong
 * type; required getters also throw when nothing is there.
 */
#include "JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {
QString camelCase(const QString &key)
{
    QString result;
    result.reserve(key.size());
    // "user_id" becomes "userId": the underscore is dropped and the next character is upper-cased.
    // "_id" and "id_" keep their underscores, and "a__b" becomes "aB", because the second
    // underscore only sets the flag again.
    bool upper = false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        // Leading and trailing underscores are part of the name.
        if (c == QLatin1Char('_') && i > 0 && i + 1 < key.size()) {
            upper = true;
            continue;
        }
        result += upper ? c.toUpper() : c;
        upper = false;
    }
    return result;
}

QJsonValue convertKeys(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject converted;
        const QJsonObject object = value.toObject();
        // Keys that collide after conversion, such as "a_b" and "aB", keep the value inserted last
        // in the object's key order.
        for (auto it = object.begin(); it != object.end(); ++it)
            converted.insert(camelCase(it.key()), convertKeys(it.value()));
        return converted;
    }
    if (value.isArray()) {
        QJsonArray converted;
        for (const QJsonValue &item : value.toArray())
            converted.append(convertKeys(item));
        return converted;
    }
    return value;
}
} // namespace

JsonReader::JsonReader(QJsonObject object, QString path)
    : m_object(std::move(object))
    , m_path(std::move(path))
{
}

JsonReader JsonReader::parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // The error is checked first, so a parse failure never reaches the isObject test as an empty
    // document.
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("The data is not valid JSON: %1").arg(error.errorString()));
    if (!document.isObject())
        throw DecodingError(QStringLiteral("Expected a JSON object"));
    return JsonReader(document.object());
}

namespace {
QList<JsonReader> elementReaders(const QJsonArray &array, const QString &path)
{
    QList<JsonReader> elements;
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Element paths add the index to the parent's path: a top-level array gives "[0]", and the
        // key "items" gives "items[0]".
        const QString elementPath = path + QStringLiteral("[%1]").arg(i);
        if (!array[i].isObject())
            throw DecodingError(QStringLiteral("Expected an object at %1").arg(elementPath));
        elements.append(JsonReader(array[i].toObject(), elementPath));
    }
    return elements;
}
} // namespace

QList<JsonReader> JsonReader::parseArray(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("The data is not valid JSON: %1").arg(error.errorString()));
    if (!document.isArray())
        throw DecodingError(QStringLiteral("Expected a JSON array"));
    return elementReaders(document.array(), {});
}

QList<JsonReader> JsonReader::objects(QStringView key) const
{
    const auto value = member(key);
    if (!value)
        throw DecodingError(QStringLiteral("Missing key \"%1\"").arg(pathOf(key)));
    if (!value->isArray())
        typeMismatch(key, "an array of objects");
    return elementReaders(value->toArray(), pathOf(key));
}

QString JsonReader::pathOf(QStringView key) const
{
    // A top-level reader has an empty path, so its keys appear bare; nested readers join with a
    // dot, as in "owner.name".
    return m_path.isEmpty() ? key.toString() : m_path + QLatin1Char('.') + key.toString();
}

std::optional<QJsonValue> JsonReader::member(QStringView key) const
{
    const QJsonValue value = m_object.value(key);
    // JSON null counts as absent, so an optional getter returns nothing for it and a required one
    // reports it as missing.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

void JsonReader::typeMismatch(QStringView key, const char *expected) const
{
    // Always throws; callers reach their conversion only when the type matched.
    throw DecodingError(QStringLiteral("Expected %1 for key \"%2\"").arg(QLatin1String(expected), pathOf(key)));
}

std::optional<QString> JsonReader::optionalString(QStringView key) const
{
    const auto value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        typeMismatch(key, "a string");
    return value->toString();
}

template<typename T>
T JsonReader::required(std::optional<T> value, QStringView key) const
{
    // A missing key and a null value both give this same "Missing key" error.
    if (!value)
        throw DecodingError(QStringLiteral("Missing key \"%1\"").arg(pathOf(key)));
    return std::move(*value);
}

QString JsonReader::string(QStringView key) const
{
    return required(optionalString(key), key);
}

std::optional<qint64> JsonReader::optionalInteger(QStringView key) const
{
    const auto value = member(key);
    if (!value)
        return std::nullopt;
    const double number = value->toDouble();
    // Beyond 2^63 a double no longer converts; such numbers are no integers here.
    if (!value->isDouble() || std::trunc(number) != number || std::abs(number) >= 9.2e18)
        typeMismatch(key, "an integer");
    // For example 3.0 gives 3, while 3.5 or the string "3" throw the mismatch.
    return qint64(number);
}

qint64 JsonReader::integer(QStringView key) const
{
    return required(optionalInteger(key), key);
}

std::optional<double> JsonReader::optionalNumber(QStringView key) const
{
    const auto value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        typeMismatch(key, "a number");
    return value->toDouble();
}

std::optional<QStringList> JsonReader::optionalStringList(QStringView key) const
{
    const auto value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        typeMismatch(key, "an array of strings");
    QStringList list;
    // One item that is not a string fails the whole list, and the message names the key, not the
    // index.
    for (const QJsonValue &item : value->toArray()) {
        if (!item.isString())
            typeMismatch(key, "an array of strings");
        list.append(item.toString());
    }
    return list;
}

std::optional<JsonReader> JsonReader::optionalObject(QStringView key) const
{
    const auto value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        typeMismatch(key, "an object");
    return JsonReader(value->toObject(), pathOf(key));
}

JsonReader JsonReader::object(QStringView key) const
{
    return required(optionalObject(key), key);
}

JsonReader JsonReader::withKeysFromSnakeCase() const
{
    // Keys are renamed at every depth, including in objects inside arrays; the reader's path is
    // kept unchanged.
    return JsonReader(convertKeys(m_object).toObject(), m_path);
}
