#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

// The date labels of the chat history: a topic row's creation label and a
// message day separator, both judged against one "now" in the user's time
// zone and locale. "Today" and "Yesterday" are fixed English words; times,
// weekdays and dates follow the locale. A value made for one rendering.
class ChatHistoryDates
{
public:
    ChatHistoryDates(QDateTime now, QLocale locale, QTimeZone zone);
    // Now, in the user's locale and the system's time zone.
    static ChatHistoryDates current();

    // A topic's created_at: "Today, 10:15 AM", "Yesterday, 10:15 AM", or the
    // medium date with the short time. A text that is no internet date-time
    // (with or without fractional seconds) is returned as it came.
    QString topicLabel(const QString &createdAt) const;
    // "Today", "Yesterday", the weekday's name within the current week, else
    // the medium date.
    QString separatorLabel(const QDateTime &date) const;
    // The locale's short time, time only.
    QString shortTime(const QDateTime &moment) const;
    bool isSameDay(const QDateTime &a, const QDateTime &b) const;

    // The locale's medium date pattern ("MMM d, yyyy" in American English),
    // made from its long pattern without the weekday and with the month
    // abbreviated.
    static QString mediumDateFormat(const QLocale &locale);

private:
    QDate day(const QDateTime &moment) const;
    QDate startOfWeek(const QDate &date) const;

    QDateTime m_now;
    QLocale m_locale;
    QTimeZone m_zone;
};
