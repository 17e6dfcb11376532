/*
 * Checks a request's JSON object one key at a time and turns each bad value into a 400 HttpError
 * whose detail names the key. The optional readers treat an absent or null key as no value.
 * requiredString calls optionalString and turns that no value into an error, so both share the
 * type, length and text checks. stringList is required by nature, because a missing key is not an
 * array.
 */
#include "JsonBody.h"

#include "HttpError.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {
HttpError invalid(const QString &key, const QString &what)
{
    // With key "name" and what "a string", the detail reads "\"name\" must be a string".
    return HttpError::badRequest(QStringLiteral("\"%1\" must be %2").arg(key, what));
}
} // namespace

JsonBody::JsonBody(QJsonObject object)
    : m_object(std::move(object))
{
}

bool JsonBody::isCleanText(const QString &text, Text form)
{
    // The text is clean only when no character is rejected. Line rejects the two separators, the
    // BOM and every control character. MultiLine rejects control characters other than \n, \r and
    // \t, so NUL fails in both forms.
    return std::none_of(text.begin(), text.end(), [form](QChar c) {
        // The Unicode line and paragraph separators break a line as well,
        // and the byte-order mark is as invisible as a control character.
        if (form == Text::Line
            && (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar::ByteOrderMark))
            return true;
        if (c.category() != QChar::Other_Control)
            return false;
        return form == Text::Line || (c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char('\t'));
    });
}

bool JsonBody::has(const QString &key) const
{
    // An explicit null counts as absent, so a client may send null for any optional key.
    return m_object.contains(key) && !m_object.value(key).isNull();
}

QString JsonBody::requiredString(const QString &key, qsizetype maxLength, Text form) const
{
    const auto value = optionalString(key, maxLength, form);
    if (!value)
        throw invalid(key, QStringLiteral("given"));
    return *value;
}

std::optional<QString> JsonBody::optionalString(const QString &key, qsizetype maxLength, Text form) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (!value.isString())
        throw invalid(key, QStringLiteral("a string"));
    // QString::size counts UTF-16 units, so a character outside the Basic Multilingual Plane uses
    // two units of maxLength.
    if (value.toString().size() > maxLength)
        throw invalid(key, QStringLiteral("at most %1 characters long").arg(maxLength));
    if (!isCleanText(value.toString(), form))
        throw invalid(key, form == Text::Line ? QStringLiteral("one line without control characters")
                                              : QStringLiteral("text without control characters"));
    return value.toString();
}

std::optional<bool> JsonBody::optionalBool(const QString &key) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (!value.isBool())
        throw invalid(key, QStringLiteral("true or false"));
    return value.toBool();
}

std::optional<double> JsonBody::optionalNumber(const QString &key, double minimum, double maximum) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    // isDouble holds for every JSON number, integers included. With bounds 0 and 1, the value 1.5
    // fails with "a number from 0 to 1".
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < minimum
        || value.toDouble() > maximum)
        throw invalid(key, QStringLiteral("a number from %1 to %2").arg(minimum).arg(maximum));
    return value.toDouble();
}

QStringList JsonBody::stringList(const QString &key, qsizetype maxItems, qsizetype maxLength) const
{
    // A missing or null key is not an array either, so this throws instead of returning an empty
    // list.
    const QJsonValue value = m_object.value(key);
    if (!value.isArray())
        throw invalid(key, QStringLiteral("an array of strings"));
    const QJsonArray array = value.toArray();
    if (array.size() > maxItems)
        throw invalid(key, QStringLiteral("at most %1 items").arg(maxItems));
    QStringList texts;
    for (const QJsonValue &item : array) {
        // Every item is checked as one line. With the defaults, the array may hold up to 100 items
        // of at most 200 units each.
        if (!item.isString() || item.toString().size() > maxLength || !isCleanText(item.toString(), Text::Line))
            throw invalid(key, QStringLiteral("an array of one-line strings of at most %1 characters").arg(maxLength));
        texts.append(item.toString());
    }
    return texts;
}
