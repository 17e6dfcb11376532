/*
 * Tests how ChatHistoryDates labels times for a given zone and locale, and how the two history
 * list models use it. Every case fixes "now" at Thursday 6 March 2025, 15:00 UTC, which is 16:00
 * in Berlin. Day boundaries are taken in Berlin, so a UTC time near midnight can fall on the
 * neighbouring day. Topic labels parse ISO strings and fall back to the raw text. Separator labels
 * pick Today, Yesterday, a weekday within the locale's current week, or a medium date. The models
 * get a function that returns the dates object and expose the labels through roles.
 */
#include "history/ChatHistoryDates.h"
#include "history/TopicListModel.h"
#include "history/TopicMessageListModel.h"

#include "support/TestSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
QDateTime utc(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// Built once for all tests. It is invalid when the system has no time zone data, which TopicLabels
// checks first.
const QTimeZone berlin("Europe/Berlin");

// Thursday 6 March 2025, 16:00 in Berlin.
ChatHistoryDates thursday(const char *locale = "en_GB")
{
    // Early March 2025 is before the switch to summer time, so Berlin is UTC+1 in every case here.
    return ChatHistoryDates(utc(2025, 3, 6, 15, 0), QLocale(QString::fromLatin1(locale)), berlin);
}

ChatMessage message(ChatMessage::ChatRole role, const QString &text, const QDateTime &timestamp)
{
    ChatMessage message;
    message.role = role;
    message.content = text;
    message.timestamp = timestamp;
    return message;
}
} // namespace

TEST(ChatHistoryDatesTest, TopicLabels)
{
    ASSERT_TRUE(berlin.isValid()) << "the time zone data (tzdata) is missing";
    struct Case
    {
        const char *locale;
        QString createdAt;
        QString label;
    };
    // Offsets are applied before converting to Berlin time. 10:15:30+02:00 is 08:15 UTC, so 09:15
    // in Berlin. 23:30-05:00 on the 4th is 04:30 UTC on the 5th, which is 05:30 in Berlin and so
    // Yesterday.
    const QList<Case> cases = {
        {"en_GB", "2025-03-06T10:15:30.123Z", "Today, 11:15"},
        {"en_GB", "2025-03-05T10:15:30Z", "Yesterday, 11:15"},
        // Two days back is a date, also within this week.
        {"en_GB", "2025-03-04T10:15:30+02:00", "4 Mar 2025 09:15"},
        // Judged in the user's zone: late on the 4th in New York is the 5th here.
        {"en_GB", "2025-03-04T23:30:00-05:00", "Yesterday, 05:30"},
        {"en_GB", "2025-03-05T23:30:00Z", "Today, 00:30"},
        {"de_DE", "2025-02-14T18:05:00Z", "14. Feb. 2025 19:05"},
        {"ja_JP", "2025-02-14T18:05:00Z", "2025年2月14日 19:05"},
        // Anything else is shown as it came.
        {"en_GB", "2025-03-04T10:15:30", "2025-03-04T10:15:30"},
        {"en_GB", "2025-03-04 10:15:30Z", "2025-03-04 10:15:30Z"},
        {"en_GB", "2025-03-04", "2025-03-04"},
        {"en_GB", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(thursday(c.locale).topicLabel(c.createdAt), c.label) << c.locale << " " << c.createdAt.toStdString();
}

TEST(ChatHistoryDatesTest, SeparatorLabels)
{
    struct Case
    {
        QDateTime now;
        const char *locale;
        QDateTime date;
        QString label;
    };
    const QDateTime thursdayNoon = utc(2025, 3, 6, 15, 0);
    // Weeks in en_GB start on Monday 3 March, so Sunday the 2nd gets a date. In en_US the week
    // starts on Sunday, so the 2nd gets its weekday name. Days later in the current week, such as
    // Saturday the 8th, are also named by weekday.
    const QList<Case> cases = {
        {thursdayNoon, "en_GB", utc(2025, 3, 6, 8, 0), "Today"},
        // A minute either side of midnight in Berlin.
        {thursdayNoon, "en_GB", utc(2025, 3, 5, 22, 59), "Yesterday"},
        {thursdayNoon, "en_GB", utc(2025, 3, 5, 23, 1), "Today"},
        {thursdayNoon, "en_GB", utc(2025, 3, 5, 12, 0), "Yesterday"},
        {thursdayNoon, "en_GB", utc(2025, 3, 4, 12, 0), "Tuesday"},
        {thursdayNoon, "en_GB", utc(2025, 3, 3, 12, 0), "Monday"},
        {thursdayNoon, "en_GB", utc(2025, 3, 8, 12, 0), "Saturday"}, // later in this week
        {thursdayNoon, "en_GB", utc(2025, 3, 2, 12, 0), "2 Mar 2025"}, // the week began on Monday
        {thursdayNoon, "en_US", utc(2025, 3, 2, 12, 0), "Sunday"},     // ...or on Sunday
        {thursdayNoon, "de_DE", utc(2025, 3, 4, 12, 0), "Dienstag"},
        {thursdayNoon, "en_GB", utc(2024, 12, 31, 12, 0), "31 Dec 2024"},
        // The day before yesterday is a date when the week began yesterday.
        {utc(2025, 3, 4, 12, 0), "en_GB", utc(2025, 3, 2, 12, 0), "2 Mar 2025"},
        {utc(2025, 3, 5, 12, 0), "en_GB", utc(2025, 3, 3, 12, 0), "Monday"},
    };
    // Each case builds its own dates object because "now" differs in the last two rows. Seen from
    // Tuesday the 4th, Sunday the 2nd comes before the week that began on Monday the 3rd. Seen
    // from Wednesday the 5th, Monday the 3rd is inside the week.
    for (const Case &c : cases) {
        const ChatHistoryDates dates(c.now, QLocale(QString::fromLatin1(c.locale)), berlin);
        EXPECT_EQ(dates.separatorLabel(c.date), c.label) << c.locale << " " << c.date.toString(Qt::ISODate).toStdString();
    }
}

TEST(ChatHistoryDatesTest, MediumDatesLeaveOutTheWeekday)
{
    // Each expected value is the locale's medium date pattern with any weekday field left out. The
    // comparison is on the format string itself, not on a formatted date.
    const QList<std::pair<const char *, QString>> cases = {
        {"en_US", "MMM d, yyyy"}, {"en_GB", "d MMM yyyy"}, {"de_DE", "d. MMM yyyy"},
        {"ja_JP", "yyyy年M月d日"},  {"hu_HU", "yyyy. MMM d."}, {"ar_EG", "d MMM yyyy"},
        {"ru_RU", "d MMM yyyy 'г'."},
    };
    for (const auto &[locale, format] : cases)
        EXPECT_EQ(ChatHistoryDates::mediumDateFormat(QLocale(QString::fromLatin1(locale))), format) << locale;
}

TEST(TopicMessageListModelTest, SeparatorsMarkEveryChangeOfDay)
{
    TopicMessageListModel model;
    model.setDates([] { return thursday(); });
    using Role = ChatMessage::ChatRole;
    model.setMessages({
        message(Role::user, "a", utc(2025, 3, 4, 9, 0)),
        message(Role::model, "b", utc(2025, 3, 4, 9, 1)),
        message(Role::user, "c", utc(2025, 3, 5, 22, 59)), // 23:59 in Berlin
        message(Role::model, "d", utc(2025, 3, 5, 23, 1)), // 00:01
        message(Role::user, "e", utc(2025, 3, 6, 14, 0)),
        message(Role::model, "f", utc(2025, 3, 4, 10, 0)), // out of order: Tuesday again
    });
    QStringList separators;
    for (int row = 0; row < model.rowCount(); ++row)
        separators.append(model.index(row).data(TopicMessageListModel::DateSeparatorTextRole).toString());
    // A separator appears on the first row and on every row whose Berlin day differs from the row
    // above. b shares a's Tuesday and e shares d's Thursday. f gets a Tuesday label again because
    // it follows a Thursday, even though Tuesday was labelled earlier.
    EXPECT_EQ(separators, (QStringList{"Tuesday", "", "Yesterday", "Today", "", "Tuesday"}));
    // Rows outside 0..5 report no separator.
    EXPECT_FALSE(model.showsDateSeparator(-1));
    EXPECT_FALSE(model.showsDateSeparator(6));

    const QModelIndex first = model.index(0);
    EXPECT_TRUE(first.data(TopicMessageListModel::IsUserRole).toBool());
    EXPECT_FALSE(model.index(1).data(TopicMessageListModel::IsUserRole).toBool());
    // The time shows in Berlin time, so 09:00 UTC reads 10:00.
    EXPECT_EQ(first.data(TopicMessageListModel::TimeTextRole).toString(), "10:00");
    EXPECT_EQ(first.data(TopicMessageListModel::ContentRole).toString(), "a");
    EXPECT_EQ(first.data(TopicMessageListModel::MessageIdRole).toString(),
              model.messages().first().id.toString(QUuid::WithoutBraces));
}

TEST(TopicListModelTest, RowsCarryTheirDateLabelWhenTheBackendGaveOne)
{
    TopicListModel model;
    model.setDates([] { return thursday(); });
    // The name keeps its markup as given. A created_at of 09:00Z is labelled "Today, 10:00".
    Topic dated{QStringLiteral("t1"), QStringLiteral("<b>Rain</b>"), {}, {}, QStringLiteral("2025-03-06T09:00:00Z")};
    Topic undated{QStringLiteral("t2"), QStringLiteral("Soup"), {}, {}, std::nullopt};
    Topic blank{QStringLiteral("t3"), QStringLiteral("Tea"), {}, {}, QString()};
    model.setTopics({dated, undated, blank, dated});
    ASSERT_EQ(model.count(), 4);
    EXPECT_EQ(model.index(0).data(TopicListModel::NameRole).toString(), "<b>Rain</b>");
    EXPECT_EQ(model.index(0).data(TopicListModel::DateLabelRole).toString(), "Today, 10:00");
    EXPECT_FALSE(model.index(1).data(TopicListModel::HasDateRole).toBool());
    // An empty created_at counts as a date that is present with an empty label. A missing one
    // (std::nullopt) counts as no date.
    EXPECT_TRUE(model.index(2).data(TopicListModel::HasDateRole).toBool()); // present, if empty
    EXPECT_EQ(model.index(2).data(TopicListModel::DateLabelRole).toString(), "");

    // Both rows with id t1 are removed, so four rows become two and the remaining rows keep their
    // order.
    model.remove(QStringLiteral("t1"));
    ASSERT_EQ(model.count(), 2);
    EXPECT_EQ(model.topics().at(0).id, "t2");
    EXPECT_EQ(model.topics().at(1).id, "t3");
    EXPECT_FALSE(model.find(QStringLiteral("t1")));
}
