/*
 * Reads and writes the backend's ISO 8601 date texts with one strict pattern. read matches the
 * whole text, checks the fraction rule, builds a date and time that QDate and QTime must accept,
 * applies the zone offset and returns the result in UTC. readStored tries with a fraction first,
 * then without. write always gives UTC whole seconds.
 */
#include "ChatDate.h"

#include <QRegularExpression>
#include <QTimeZone>

std::optional<QDateTime> ChatDate::read(const QString &text, Fraction fraction)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:(Z)|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString digits = match.captured(7);
    // The equality rejects two cases: a missing fraction when one is required, and a present
    // fraction when it is forbidden.
    if (digits.isEmpty() == (fraction == Fraction::required))
        return std::nullopt;
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Only the first three fraction digits count, padded on the right: ".5" gives 500 ms and
    // ".123456" gives 123 ms.
    const QTime time(number(4), number(5), number(6), digits.isEmpty() ? 0 : digits.left(3).leftJustified(3, u'0').toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    // An empty group 8 means there was no "Z", so groups 9 to 11 hold an explicit offset. "+05:30"
    // gives 19800 seconds and "-02:00" gives -7200.
    if (match.captured(8).isEmpty()) {
        // The pattern admits any two digits, so an hour above 23 or a minute above 59 is rejected
        // here.
        if (number(10) > 23 || number(11) > 59)
            return std::nullopt;
        offsetSeconds = (number(10) * 3600 + number(11) * 60) * (match.captured(9) == u"-" ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

std::optional<QDateTime> ChatDate::readStored(const QString &text)
{
    // Six fractional digits ("…:00.123456Z") are read by the first reader too,
    // so the fixed microsecond and plain-Z patterns need no readers of their own.
    if (auto date = read(text, Fraction::required))
        return date;
    return read(text, Fraction::forbidden);
}

QString ChatDate::write(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}
