/*
 * Turns version text into a list of numbers and compares two such lists position by position,
 * padding the shorter one with zeros; the minimum-version check rests on this.
 */
#include "NodeVersion.h"

#include <QRegularExpression>

namespace NodeVersion {

QList<std::int64_t> parseVersionComponents(const QString &text)
{
    // The whole piece: "$" alone would also pass a final line break.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    // Trace: "v18.0.0-rc.1" becomes "18.0.0-rc.1" and splits into "18", "0", "0-rc", "1"; "0-rc"
    // fails the pattern, giving [18, 0, 0, 1]. " 20.3 (lts)\n" gives [20, 3].
    QString version = text.trimmed();
    if (version.startsWith(u'v'))
        version.remove(0, 1);
    if (const qsizetype blank = version.indexOf(u' '); blank >= 0)
        version.truncate(blank);
    QList<std::int64_t> components;
    for (const QString &piece : version.split(u'.', Qt::SkipEmptyParts)) {
        bool ok = false;
        // A piece that matches but overflows qlonglong leaves ok false, so it also counts as 0.
        const qlonglong value = number.match(piece).hasMatch() ? piece.toLongLong(&ok) : 0;
        components.append(ok ? value : 0);
    }
    return components;
}

int compareVersions(const QString &a, const QString &b)
{
    const QList<std::int64_t> left = parseVersionComponents(a);
    const QList<std::int64_t> right = parseVersionComponents(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const std::int64_t l = left.value(i, 0);
        const std::int64_t r = right.value(i, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

bool meetsMinimum(const QString &version, const QString &minimum)
{
    // Equal versions meet the minimum: "18" against "18.0.0" compares [18, 0, 0] with [18, 0, 0]
    // and returns 0.
    return compareVersions(version, minimum) != -1;
}

} // namespace NodeVersion
