#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The state and date arithmetic of CalendarPopover: the month that the year
// and month menus show, and the dates that choosing from them makes. All
// dates are local (the user's calendar and time zone).
class CalendarPopoverModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY dateChanged)
    Q_PROPERTY(QDateTime displayedMonth READ displayedMonth NOTIFY displayedMonthChanged)
    Q_PROPERTY(int displayedYear READ displayedYear NOTIFY displayedMonthChanged)
    Q_PROPERTY(int displayedMonthIndex READ displayedMonthIndex NOTIFY displayedMonthChanged)
    Q_PROPERTY(QString yearLabel READ yearLabel NOTIFY displayedMonthChanged)
    Q_PROPERTY(QString monthLabel READ monthLabel NOTIFY displayedMonthChanged)
    Q_PROPERTY(QStringList months READ months CONSTANT)
    Q_PROPERTY(QList<int> years READ years CONSTANT)

public:
    static constexpr int firstYear = 1900;
    static constexpr int lastYear = 2100;

    explicit CalendarPopoverModel(QObject *parent = nullptr);

    QDateTime date() const { return m_date; }
    // Any change of the date, from any source, moves the menus to its month.
    void setDate(const QDateTime &date);
    QDateTime displayedMonth() const { return m_displayedMonth; }
    int displayedYear() const { return m_displayedMonth.date().year(); }
    int displayedMonthIndex() const { return m_displayedMonth.date().month() - 1; }
    QString yearLabel() const { return QString::number(displayedYear()); }
    QString monthLabel() const { return m_months.value(displayedMonthIndex()); }
    QStringList months() const { return m_months; }
    QList<int> years() const;

    Q_INVOKABLE void chooseYear(int year);
    Q_INVOKABLE void chooseMonth(int index);
    // A day clicked in the month grid (month counted from 1).
    Q_INVOKABLE void pickDay(int year, int month, int day);

    // Day 1 of the date's month at midnight.
    static QDateTime firstDayOfMonth(const QDateTime &date);
    // Midnight of the given day; nothing when the calendar has no such day.
    static std::optional<QDateTime> makeDate(int year, int month, int day);

Q_SIGNALS:
    void dateChanged();
    // The user chose a year or a month; the date is already set.
    void dateEdited(const QDateTime &date);
    void displayedMonthChanged();

private:
    void choose(int year, int month);
    void setDisplayedMonth(const QDateTime &month);

    QDateTime m_date;
    QDateTime m_displayedMonth;
    QStringList m_months;
};
