#pragma once

#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <variant>

// A JSON value written as text the way the emotion catalogue is kept:
// pretty-printed with two spaces, the members of every object in ascending
// key order, "/" escaped as "\/", and every number in the shortest form that
// reads back as the same value at the precision it is held in (a 32-bit
// weight 0.4 is "0.4", not the digits of its 64-bit widening).
class SortedJson
{
public:
    using Object = std::map<QString, SortedJson>;
    using Array = QList<SortedJson>;

    SortedJson(QString text) : m_value(std::move(text)) {}
    SortedJson(const char *text) : m_value(QString::fromUtf8(text)) {}
    SortedJson(bool flag) : m_value(flag) {}
    SortedJson(float number) : m_value(number) {}
    SortedJson(double number) : m_value(number) {}
    SortedJson(qint64 number) : m_value(number) {}
    SortedJson(Object object) : m_value(std::move(object)) {}
    SortedJson(Array array) : m_value(std::move(array)) {}

    // The text, or nothing when a number is not finite (JSON has no form for
    // it); then `error` says which.
    std::optional<QString> text(QString *error = nullptr) const;

    // A JSON string literal: quotes, backslashes, "/" and control characters
    // escaped; everything else as it is.
    static QString quoted(const QString &text);

private:
    bool write(QString &out, int depth, QString *error) const;

    std::variant<QString, bool, float, double, qint64, Object, Array> m_value;
};
