/*
 * Tests TaggerModel in two ways: through its static rules (validationError, normalized,
 * graphemeCount) and through an instance driven the way a field drives it. On the instance,
 * setNewTag takes typing, commit takes Return, addFromField takes the add symbol, and removeTag
 * and setTags edit the list. A successful commit empties the field one event-loop turn later,
 * while addFromField empties it at once. A comma typed into the field triggers an addition. The
 * error message's lifetime is checked against ManualMediaClock and ManualMediaTimers, which move
 * only when the test advances them.
 */
#include "ui/TaggerModel.h"

#include "platform/MediaClock.h"
#include "platform/MediaTimer.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

// The order of the rules shows in the table. Blank after trimming beats the limit ("   " with ten
// tags), and the limit beats a duplicate ("a" with ten tags is refused for the count). "rock" is
// accepted beside a stored "Rock", yet "ROCK " is refused beside a stored "rock".
TEST(TaggerModelTest, ValidationTable)
{
    const QStringList full = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    struct Case
    {
        QString candidate;
        QStringList tags;
        QString message; // empty: accepted
    };
    const Case cases[] = {
        {"rock", {}, ""},
        {"  Rock \n", {}, ""},
        {"", {}, "Tag can't be empty"},
        {" \t\n", {"x"}, "Tag can't be empty"},
        {"   ", full, "Tag can't be empty"},
        {"new", full, "You can only add up to 10 tags"},
        {"a", full, "You can only add up to 10 tags"},
        {"ROCK ", {"rock"}, "Tag can't be a duplicate"},
        {"rock", {"Rock"}, ""},
        // Canonically equivalent spellings are one tag: é as one code point
        // or as e and a combining accent.
        {QStringLiteral("caf\u00e9"), {QStringLiteral("cafe\u0301")}, "Tag can't be a duplicate"},
    };
    for (const Case &test : cases) {
        // Acceptance comes back as no value, so value_or turns it into the empty string the table
        // uses for "accepted".
        const std::optional<QString> message = TaggerModel::validationError(test.candidate, test.tags);
        EXPECT_EQ(message.value_or(QString()), test.message) << qPrintable(test.candidate);
    }
    // Surrounding whitespace, including the newline, is trimmed, and the accented capital is
    // lower-cased too.
    EXPECT_EQ(TaggerModel::normalized(QStringLiteral("  ÉCOLE \n")), QStringLiteral("école"));
}

TEST(TaggerModelTest, ReturnAddsTheNormalisedTagAndClearsTheFieldOnTheNextTurn)
{
    TaggerModel model;
    QSignalSpy edited(&model, &TaggerModel::tagsEdited);
    model.setNewTag(QStringLiteral(" Rock "));
    // The tag is stored normalised while the field still shows the raw text; the field empties
    // only once waitUntil has turned the event loop.
    EXPECT_TRUE(model.commit());
    EXPECT_EQ(model.tags(), QStringList{QStringLiteral("rock")});
    EXPECT_EQ(model.newTag(), QStringLiteral(" Rock "));
    EXPECT_TRUE(waitUntil([&] { return model.newTag().isEmpty(); }));
    // One addition emits tagsEdited exactly once.
    EXPECT_EQ(edited.count(), 1);

    // Refused: the field keeps its text.
    model.setNewTag(QStringLiteral("ROCK"));
    EXPECT_FALSE(model.commit());
    // A turn of the event loop later (when a success empties the field).
    bool turned = false;
    // This zero-delay timer fires after a turn of the loop, so by then a success would already
    // have emptied the field.
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }));
    EXPECT_EQ(model.newTag(), QStringLiteral("ROCK"));
    EXPECT_EQ(model.errorString(), QStringLiteral("Tag can't be a duplicate"));
    EXPECT_TRUE(model.showingError());
}

TEST(TaggerModelTest, AddSymbolClearsAtOnce)
{
    TaggerModel model;
    // An empty field is refused with the empty message.
    EXPECT_FALSE(model.addFromField());
    EXPECT_EQ(model.errorString(), QStringLiteral("Tag can't be empty"));
    model.setNewTag(QStringLiteral("Jazz"));
    EXPECT_TRUE(model.addFromField());
    // Unlike commit, the field is empty right after the call returns.
    EXPECT_EQ(model.newTag(), QString());
    EXPECT_EQ(model.tags(), QStringList{QStringLiteral("jazz")});
}

TEST(TaggerModelTest, CommaAddsWhatStandsInTheField)
{
    TaggerModel model;
    model.setNewTag(QStringLiteral("jazz,"));
    // Setting text that ends in a comma adds the part before it and clears the field.
    EXPECT_EQ(model.tags(), QStringList{QStringLiteral("jazz")});
    EXPECT_EQ(model.newTag(), QString());

    model.setNewTag(QStringLiteral(","));
    EXPECT_EQ(model.errorString(), QStringLiteral("Tag can't be empty"));
    EXPECT_EQ(model.newTag(), QString());

    model.setNewTag(QStringLiteral("a,b,c"));
    // Commas are dropped and the rest becomes one tag: "a,b,c" adds "abc", not three tags.
    EXPECT_EQ(model.tags(), (QStringList{QStringLiteral("jazz"), QStringLiteral("abc")}));

    model.setNewTag(QStringLiteral("Ja,zz"));
    // On a refusal the field keeps the text with its comma removed, so "Ja,zz" stays as "Jazz".
    EXPECT_EQ(model.newTag(), QStringLiteral("Jazz"));
    EXPECT_EQ(model.errorString(), QStringLiteral("Tag can't be a duplicate"));
}

TEST(TaggerModelTest, FieldHoldsAtMostSixtyFourCharacters)
{
    TaggerModel model;
    const QString seventy(70, QLatin1Char('x'));
    model.setNewTag(seventy);
    EXPECT_EQ(model.newTag(), QString(64, QLatin1Char('x')));

    // Characters, not code units: flags and accented letters count once.
    const QString flag = QStringLiteral("🇫🇷");
    QString flags;
    for (int index = 0; index < 70; ++index)
        flags += flag;
    model.setNewTag(flags);
    EXPECT_EQ(TaggerModel::graphemeCount(model.newTag()), 64);
    // Each flag is two regional indicators, four UTF-16 code units, so 64 flags hold 256 code
    // units.
    EXPECT_EQ(model.newTag().size(), 64 * flag.size());
    EXPECT_EQ(TaggerModel::graphemeCount(QStringLiteral("e\u0301")), 1);

    // A comma among the first 64 is then handled by the comma rule.
    model.setNewTag(QString(10, QLatin1Char('y')) + QLatin1Char(',') + QString(60, QLatin1Char('z')));
    EXPECT_EQ(model.newTag(), QString());
    // Worked example: 10 y, a comma and 60 z make 71 characters. The first 64 are 10 y, the comma
    // and 53 z, and with the comma dropped the tag has 63 characters.
    EXPECT_EQ(model.tags().last(), QString(10, QLatin1Char('y')) + QString(53, QLatin1Char('z')));
}

TEST(TaggerModelTest, TenTagsAtMostAndRemovingMakesRoom)
{
    TaggerModel model;
    QStringList eleven;
    for (int index = 0; index < 11; ++index)
        eleven.append(QStringLiteral("T%1").arg(index));
    // setTags does not trim the list; the limit is checked only when adding.
    model.setTags(eleven); // the caller may hold more
    model.setNewTag(QStringLiteral("new"));
    EXPECT_FALSE(model.addFromField());
    EXPECT_EQ(model.errorString(), QStringLiteral("You can only add up to 10 tags"));

    model.removeTag(QStringLiteral("T0"));
    model.removeTag(QStringLiteral("T1"));
    EXPECT_EQ(model.tags().size(), 9);
    EXPECT_EQ(model.tags().first(), QStringLiteral("T2"));
    // The refusal left "new" in the field, so this second try adds it.
    EXPECT_TRUE(model.addFromField());
    EXPECT_EQ(model.tags().last(), QStringLiteral("new"));
}

TEST(TaggerModelTest, RemovingDropsEveryEqualEntry)
{
    TaggerModel model;
    model.setTags({QStringLiteral("pop"), QStringLiteral("Pop"), QStringLiteral("pop"), QStringLiteral("rap")});
    // Only entries exactly equal to "pop" go; "Pop" differs in case and stays.
    model.removeTag(QStringLiteral("pop"));
    EXPECT_EQ(model.tags(), (QStringList{QStringLiteral("Pop"), QStringLiteral("rap")}));
}

TEST(TaggerModelTest, MessageHidesThreeSecondsAfterTheFirstRefusal)
{
    ManualMediaClock clock;
    ManualMediaTimers timers(clock);
    TaggerModel model;
    // A new model has an empty field, so this is a refusal that starts the three-second timer.
    model.addFromField();
    EXPECT_TRUE(model.showingError());
    timers.advance(1.5);
    // A second refusal changes the text but not the time the message goes.
    model.setTags(QStringList(10, QStringLiteral("x")));
    model.setNewTag(QStringLiteral("more"));
    model.addFromField();
    EXPECT_EQ(model.errorString(), QStringLiteral("You can only add up to 10 tags"));
    timers.advance(1.49);
    // 1.5 + 1.49 = 2.99 seconds since the first refusal: still showing.
    EXPECT_TRUE(model.showingError());
    timers.advance(0.02);
    EXPECT_FALSE(model.showingError());
    // At 3.01 seconds the message is gone, and no timer from the second refusal is left waiting.
    EXPECT_EQ(timers.pendingCount(), 0);
}
