#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The backend's date texts: ISO 8601 internet date and time, "2025-03-01T09:15:00Z"
// or with an offset ("+02:00"). Strict: a blank for the T, a missing zone or
// an impossible date reads as nothing.
namespace ChatDate {
enum class Fraction { required, forbidden };

std::optional<QDateTime> read(const QString &text, Fraction fraction);
// A stored message's created_at: with fractional seconds, else without.
std::optional<QDateTime> readStored(const QString &text);
// UTC, whole seconds, ending in "Z".
QString write(const QDateTime &time);
} // namespace ChatDate
