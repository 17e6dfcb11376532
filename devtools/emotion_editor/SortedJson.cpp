/*
 * Writes a SortedJson value as text. write recurses through objects and arrays, indenting two
 * spaces per level, and objects come out in key order because std::map iterates its keys sorted.
 * Strings go through quoted and numbers through decimalText. The first non-finite number stops the
 * whole write, and text then returns nothing in place of the partial output.
 */
#include "SortedJson.h"

#include "stage/DecimalText.h"

#include <cmath>

namespace {
QString indent(int depth)
{
    // Two spaces per level: depth 2 gives four spaces.
    return QString(depth * 2, QLatin1Char(' '));
}

template<typename T>
bool writeNumber(QString &out, T number, QString *error)
{
    if (std::isfinite(number)) {
        // With ".0" on whole numbers, as the catalogue writes them.
        out += decimalText(number);
        return true;
    }
    // error may be null; the false return still reports the failure.
    if (error)
        *error = QStringLiteral("Invalid number value (%1) in JSON write").arg(decimalText(number));
    return false;
}
} // namespace

QString SortedJson::quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'/':
            out += QLatin1String("\\/");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

std::optional<QString> SortedJson::text(QString *error) const
{
    QString out;
    if (!write(out, 0, error))
        return std::nullopt;
    return out;
}

bool SortedJson::write(QString &out, int depth, QString *error) const
{
    if (const auto *string = std::get_if<QString>(&m_value)) {
        out += quoted(*string);
        return true;
    }
    if (const auto *flag = std::get_if<bool>(&m_value)) {
        out += *flag ? QLatin1String("true") : QLatin1String("false");
        return true;
    }
    if (const auto *number = std::get_if<float>(&m_value))
        return writeNumber(out, *number, error);
    if (const auto *number = std::get_if<double>(&m_value))
        return writeNumber(out, *number, error);
    if (const auto *number = std::get_if<qint64>(&m_value)) {
        out += QString::number(*number);
        return true;
    }
    if (const auto *object = std::get_if<Object>(&m_value)) {
        // An empty object is written on one line as {}, with no newline inside.
        if (object->empty()) {
            out += QLatin1String("{}");
            return true;
        }
        out += QLatin1String("{\n");
        bool first = true;
        for (const auto &[key, value] : *object) {
            if (!first)
                out += QLatin1String(",\n");
            first = false;
            out += indent(depth + 1) + quoted(key) + QLatin1String(": ");
            // A failing member returns at once, leaving out half written; text drops it.
            if (!value.write(out, depth + 1, error))
                return false;
        }
        // The closing brace goes on its own line at the parent's indent, so {"a": 1} at depth 0
        // becomes "{\n  \"a\": 1\n}".
        out += QLatin1Char('\n') + indent(depth) + QLatin1Char('}');
        return true;
    }
    // Every other alternative returned above, so only an Array can be left here.
    const Array &array = std::get<Array>(m_value);
    if (array.isEmpty()) {
        out += QLatin1String("[]");
        return true;
    }
    out += QLatin1String("[\n");
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (i > 0)
            out += QLatin1String(",\n");
        out += indent(depth + 1);
        if (!array[i].write(out, depth + 1, error))
            return false;
    }
    out += QLatin1Char('\n') + indent(depth) + QLatin1Char(']');
    return true;
}
