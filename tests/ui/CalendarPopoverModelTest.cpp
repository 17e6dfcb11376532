/*
 * Tests CalendarPopoverModel's year and month menus, day picking and date helpers, and the text
 * DateFieldModel shows for a date. Dates are built in local time, and whole date-times are
 * compared, so any time of day that is kept would show.
 */
#include "ui/CalendarPopoverModel.h"
#include "ui/DateFieldModel.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}
} // namespace

TEST(CalendarPopoverModelTest, ChoosingAYearGoesToTheFirstOfTheDisplayedMonth)
{
    CalendarPopoverModel model;
    // The displayed month is the first of the month at midnight: 2000-06-15 14:30 gives 2000-06-01
    // 00:00.
    model.setDate(local(2000, 6, 15, 14, 30));
    EXPECT_EQ(model.displayedMonth(), local(2000, 6, 1));
    EXPECT_EQ(model.yearLabel(), QStringLiteral("2000"));

    QSignalSpy edited(&model, &CalendarPopoverModel::dateEdited);
    // The month is kept but the day becomes 1 and the time midnight, with a single dateEdited
    // carrying the new date.
    model.chooseYear(1990);
    EXPECT_EQ(model.date(), local(1990, 6, 1));
    EXPECT_EQ(model.displayedMonth(), local(1990, 6, 1));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited[0][0].toDateTime(), local(1990, 6, 1));
}

TEST(CalendarPopoverModelTest, ChoosingAMonthKeepsTheYear)
{
    CalendarPopoverModel model;
    model.setDate(local(2023, 1, 31, 9));
    // Indices start at zero, so 1 is February: January 31 becomes February 1, and 9:00 becomes
    // midnight.
    model.chooseMonth(1);
    EXPECT_EQ(model.date(), local(2023, 2, 1));
    EXPECT_EQ(model.monthLabel(), QLocale().standaloneMonthName(2, QLocale::LongFormat));
    EXPECT_EQ(model.displayedMonthIndex(), 1);
}

TEST(CalendarPopoverModelTest, YearsOutsideTheMenuStillShow)
{
    CalendarPopoverModel model;
    // 1850 lies before the menu's first year yet still labels the year; the menu runs from 1900 to
    // 2100 inclusive, 201 entries.
    model.setDate(local(1850, 3, 10));
    EXPECT_EQ(model.yearLabel(), QStringLiteral("1850"));
    ASSERT_EQ(model.years().size(), 201);
    EXPECT_EQ(model.years().first(), 1900);
    EXPECT_EQ(model.years().last(), 2100);
    EXPECT_EQ(model.months().size(), 12);
}

TEST(CalendarPopoverModelTest, PickingADayMovesTheMenus)
{
    CalendarPopoverModel model;
    model.setDate(local(2024, 5, 20));
    // The month here starts at one, so July gives menu index 6.
    model.pickDay(2024, 7, 3);
    EXPECT_EQ(model.date(), local(2024, 7, 3));
    EXPECT_EQ(model.displayedMonthIndex(), 6);
}

TEST(CalendarPopoverModelTest, DateArithmetic)
{
    EXPECT_EQ(CalendarPopoverModel::firstDayOfMonth(local(2024, 2, 29, 23, 59)), local(2024, 2, 1));
    EXPECT_FALSE(CalendarPopoverModel::makeDate(2023, 2, 29).has_value());
    EXPECT_FALSE(CalendarPopoverModel::makeDate(2023, 13, 1).has_value());
    EXPECT_EQ(CalendarPopoverModel::makeDate(2024, 2, 29), local(2024, 2, 29));
}

TEST(DateFieldModelTest, ShowsTheDateWithoutWeekdayOrTime)
{
    // 18:45 is chosen so that "18" could only come from a shown time, since no part of the date
    // contains it.
    const QDateTime date = local(2000, 6, 15, 18, 45);
    const QString text = DateFieldModel::displayText(date);
    EXPECT_TRUE(text.contains(QStringLiteral("2000"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("15"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QLocale().monthName(6, QLocale::LongFormat))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QLocale().dayName(date.date().dayOfWeek(), QLocale::LongFormat))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("18"))) << qPrintable(text);
    EXPECT_EQ(DateFieldModel::displayText(QDateTime()), QString());
}
