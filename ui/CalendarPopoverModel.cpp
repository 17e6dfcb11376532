/*
 * Tracks the chosen date and the month that the year and month menus show, building every date as
 * local midnight through makeDate. Setting a valid date moves the shown month to its first day,
 * and choosing or picking sets the date and emits dateEdited.
 */
#include "CalendarPopoverModel.h"

#include <QLocale>

CalendarPopoverModel::CalendarPopoverModel(QObject *parent)
    : QObject(parent)
    , m_displayedMonth(QDateTime::currentDateTime())
{
    const QLocale locale;
    for (int month = 1; month <= 12; ++month)
        m_months.append(locale.standaloneMonthName(month, QLocale::LongFormat));
}

QList<int> CalendarPopoverModel::years() const
{
    QList<int> years;
    for (int year = firstYear; year <= lastYear; ++year)
        years.append(year);
    return years;
}

void CalendarPopoverModel::setDate(const QDateTime &date)
{
    // An invalid date is never treated as unchanged, so setting one always emits dateChanged.
    if (date == m_date && date.isValid())
        return;
    m_date = date;
    if (date.isValid())
        setDisplayedMonth(firstDayOfMonth(date));
    Q_EMIT dateChanged();
}

void CalendarPopoverModel::setDisplayedMonth(const QDateTime &month)
{
    if (month == m_displayedMonth)
        return;
    m_displayedMonth = month;
    Q_EMIT displayedMonthChanged();
}

void CalendarPopoverModel::chooseYear(int year)
{
    choose(year, m_displayedMonth.date().month());
}

void CalendarPopoverModel::chooseMonth(int index)
{
    choose(m_displayedMonth.date().year(), index + 1);
}

void CalendarPopoverModel::choose(int year, int month)
{
    // Capping at 28 keeps the day valid in every month; the shown month starts as the current
    // time, so its day may be as high as 31.
    const int day = qMin(m_displayedMonth.date().day(), 28);
    const std::optional<QDateTime> chosen = makeDate(year, month, day);
    if (!chosen)
        return;
    setDisplayedMonth(*chosen);
    // setDate then moves the shown month on to day 1 of the chosen month.
    setDate(*chosen);
    Q_EMIT dateEdited(*chosen);
}

void CalendarPopoverModel::pickDay(int year, int month, int day)
{
    const std::optional<QDateTime> picked = makeDate(year, month, day);
    if (!picked)
        return;
    setDate(*picked);
    Q_EMIT dateEdited(*picked);
}

QDateTime CalendarPopoverModel::firstDayOfMonth(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return makeDate(day.year(), day.month(), 1).value_or(QDateTime());
}

std::optional<QDateTime> CalendarPopoverModel::makeDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    const QDateTime midnight = date.startOfDay();
    if (!midnight.isValid())
        return std::nullopt;
    return midnight;
}
