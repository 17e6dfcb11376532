#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// Conversions between optional record fields and SQL values, and the one
// timestamp format every record carries.
namespace StoreValues {
inline QVariant nullable(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::QString));
}

inline QVariant nullable(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

inline std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// UTC with milliseconds: "2025-03-01T09:15:00.123Z"; sorts as text.
inline QString timestamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}
} // namespace StoreValues
