#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// The version rule: "v18.2.0", "18", "18.0.0 (lts)" and "18.0.0-rc.1" are
// compared by their dot-separated numbers; anything that is not a number
// counts as 0.
namespace NodeVersion {
QList<std::int64_t> parseVersionComponents(const QString &text);
// -1, 0 or 1; a missing position counts as 0.
int compareVersions(const QString &a, const QString &b);
bool meetsMinimum(const QString &version, const QString &minimum);
} // namespace NodeVersion
