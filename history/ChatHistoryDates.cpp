/*
 * Formats chat history timestamps for a fixed "now", locale and time zone, so the output is
 * repeatable in tests while current() uses the real ones. Every moment is converted to the zone
 * before its day is compared. topicLabel and separatorLabel pick "Today", "Yesterday", a weekday
 * or a medium date from the day difference. The medium date is derived from the locale's long
 * format by dropping the weekday and shortening the month.
 */
#include "ChatHistoryDates.h"

#include "conversation/chat/ChatDate.h"

namespace {
bool isSeparator(QChar c)
{
    // Whitespace, the ASCII comma, the Arabic comma and the ideographic comma count as separators.
    return c.isSpace() || c == u',' || c == u'\u060C' || c == u'\u3001';
}

// The unquoted run of one pattern letter that starts at `from` or later:
// [start, end), or start -1.
std::pair<qsizetype, qsizetype> findRun(const QString &pattern, QChar letter, qsizetype minimum, qsizetype from = 0)
{
    bool quoted = false;
    for (qsizetype i = from; i < pattern.size(); ++i) {
        // Quoted literal text is skipped; each quote flips the state, so "''" leaves it unchanged.
        if (pattern.at(i) == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || pattern.at(i) != letter)
            continue;
        qsizetype end = i;
        while (end < pattern.size() && pattern.at(end) == letter)
            ++end;
        if (end - i >= minimum)
            return {i, end};
        // A run shorter than the minimum is jumped over whole, so "dd" is never taken as part of a
        // longer weekday run.
        i = end - 1;
    }
    return {-1, -1};
}
} // namespace

ChatHistoryDates::ChatHistoryDates(QDateTime now, QLocale locale, QTimeZone zone)
    : m_now(std::move(now))
    , m_locale(std::move(locale))
    , m_zone(std::move(zone))
{
}

ChatHistoryDates ChatHistoryDates::current()
{
    return ChatHistoryDates(QDateTime::currentDateTimeUtc(), QLocale(), QTimeZone::systemTimeZone());
}

// Derives the medium pattern from the long one. Example: "dddd, MMMM d, yyyy" loses "dddd, " and
// becomes "MMM d, yyyy". When the weekday comes last, as in "d MMMM yyyy, dddd", the separators
// before it go instead, giving "d MMM yyyy". Each MMMM run is cut to MMM, and the search restarts
// at that point, where the three-letter run no longer qualifies.
QString ChatHistoryDates::mediumDateFormat(const QLocale &locale)
{
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // The weekday goes with the separators that join it to the rest.
    if (const auto [start, end] = findRun(pattern, u'd', 3); start >= 0) {
        qsizetype from = start;
        qsizetype to = end;
        while (to < pattern.size() && isSeparator(pattern.at(to)))
            ++to;
        // Only a weekday at the very end loses the separators before it rather than after.
        if (to == pattern.size()) {
            to = end;
            while (from > 0 && isSeparator(pattern.at(from - 1)))
                --from;
        }
        pattern.remove(from, to - from);
    }
    // The month's full name becomes its abbreviation.
    for (auto run = findRun(pattern, u'M', 4); run.first >= 0; run = findRun(pattern, u'M', 4, run.first))
        pattern.remove(run.first, run.second - run.first - 3);
    return pattern.trimmed();
}

QDate ChatHistoryDates::day(const QDateTime &moment) const
{
    return moment.toTimeZone(m_zone).date();
}

QDate ChatHistoryDates::startOfWeek(const QDate &date) const
{
    // Steps back to the locale's first weekday. With Monday first, a Sunday (7) gives (7 - 1 + 7)
    // % 7 = 6 days back; with Sunday first, a Monday gives 1.
    const int offset = (date.dayOfWeek() - int(m_locale.firstDayOfWeek()) + 7) % 7;
    return date.addDays(-offset);
}

bool ChatHistoryDates::isSameDay(const QDateTime &a, const QDateTime &b) const
{
    return day(a) == day(b);
}

QString ChatHistoryDates::shortTime(const QDateTime &moment) const
{
    return m_locale.toString(moment.toTimeZone(m_zone).time(), QLocale::ShortFormat);
}

QString ChatHistoryDates::topicLabel(const QString &createdAt) const
{
    const std::optional<QDateTime> moment = ChatDate::readStored(createdAt);
    // A stored value that cannot be read is shown unchanged rather than dropped.
    if (!moment)
        return createdAt;
    const QDate today = day(m_now);
    const QDate date = day(*moment);
    if (date == today)
        return QStringLiteral("Today, ") + shortTime(*moment);
    if (date == today.addDays(-1))
        return QStringLiteral("Yesterday, ") + shortTime(*moment);
    // The locale joins its date and time as in its own short date-time.
    const QString shortDate = m_locale.dateFormat(QLocale::ShortFormat);
    // The short date pattern is swapped for the medium one inside the short date-time pattern. A
    // locale whose date-time pattern does not contain its short date pattern falls back to the
    // medium date, a space and the short time.
    QString joined = m_locale.dateTimeFormat(QLocale::ShortFormat);
    if (joined.contains(shortDate))
        joined.replace(shortDate, mediumDateFormat(m_locale));
    else
        joined = mediumDateFormat(m_locale) + u' ' + m_locale.timeFormat(QLocale::ShortFormat);
    return m_locale.toString(moment->toTimeZone(m_zone), joined);
}

QString ChatHistoryDates::separatorLabel(const QDateTime &date) const
{
    const QDate today = day(m_now);
    const QDate shown = day(date);
    // Days are compared in the configured zone, so a late-evening UTC moment can land on a
    // different day than its UTC date.
    if (shown == today)
        return QStringLiteral("Today");
    if (shown == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // The name stands alone, so it takes the locale's standalone form.
    if (startOfWeek(shown) == startOfWeek(today))
        return m_locale.standaloneDayName(shown.dayOfWeek(), QLocale::LongFormat);
    // Dates outside the current week, including earlier weeks and the future, get the medium date
    // without a weekday.
    return m_locale.toString(shown, mediumDateFormat(m_locale));
}
