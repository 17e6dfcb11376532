/*
 * Tests the avatar anchor model: the size and padded window frame it derives from a height, how it
 * reads a saved position from QSettings, and that saving writes under the user who is active at
 * the time of saving. The fixture clears settings and the active user before and after each test,
 * so saved positions never carry over from one test to the next.
 */
#include "stage/AvatarAnchorModel.h"

#include "core/ActiveUser.h"

#include <QSettings>

#include <gtest/gtest.h>

class AnchorModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        setActiveUserId(std::nullopt);
    }
    void TearDown() override
    {
        setActiveUserId(std::nullopt);
        QSettings().clear();
    }
};

TEST_F(AnchorModelTest, GeometryFollowsTheHeight)
{
    AvatarAnchorModel anchor(400);
    // The width is 9/16 of the height: 400 gives 225, and 300 gives 168.75. The padded size adds
    // the width to both sides, 225 + 225 = 450 and 400 + 225 = 625.
    EXPECT_EQ(anchor.size(), QSizeF(225, 400));
    EXPECT_EQ(anchor.paddedSize(), QSizeF(450, 625));
    anchor.setPosition({1000, 50});
    // The frame starts half the width, 112.5, before the position on each axis: 1000 - 112.5 =
    // 887.5 and 50 - 112.5 = -62.5.
    EXPECT_EQ(anchor.windowFrame(), QRectF(887.5, -62.5, 450, 625));
    EXPECT_EQ(AvatarAnchorModel(300).size(), QSizeF(168.75, 300));
    EXPECT_FALSE(anchor.isDragging());
    EXPECT_FALSE(anchor.isPhysicsActive());
}

TEST_F(AnchorModelTest, ReadsTheSavedPositionAsNumbersOnly)
{
    // With nothing stored, the position is the origin.
    EXPECT_EQ(AvatarAnchorModel(300).position(), QPointF(0, 0));

    QSettings().setValue(QStringLiteral("avatarAnchorX"), 500.0);
    // One axis can be stored without the other; the missing one reads as 0.
    EXPECT_EQ(AvatarAnchorModel(300).position(), QPointF(500, 0));

    struct Case
    {
        QVariant stored;
        double expected;
    };
    // Only finite numbers, or text that reads as one, are taken. Words, nan, inf and lists fall
    // back to 0, while negative values are kept.
    const Case cases[] = {
        {QVariant(QStringLiteral("left")), 0},  {QVariant(QStringLiteral("nan")), 0},
        {QVariant(QStringLiteral("inf")), 0},   {QVariant(QStringList{"1", "2"}), 0},
        {QVariant(QStringLiteral("72.5")), 72.5}, // the preferences file keeps numbers as text
        {QVariant(-40), -40},
    };
    for (const Case &c : cases) {
        QSettings().setValue(QStringLiteral("avatarAnchorY"), c.stored);
        EXPECT_EQ(AvatarAnchorModel(300).position().y(), c.expected) << c.stored.toString().toStdString();
    }
}

TEST_F(AnchorModelTest, SavesUnderTheUserCurrentAtTheTimeOfSaving)
{
    setActiveUserId(QStringLiteral("u1"));
    AvatarAnchorModel anchor(300);
    anchor.setPosition({640, 12});
    anchor.savePosition();
    // With an active user, the keys get a dot and the user id appended, and the bare key is not
    // written.
    EXPECT_EQ(QSettings().value(QStringLiteral("avatarAnchorX.u1")).toDouble(), 640);
    EXPECT_EQ(QSettings().value(QStringLiteral("avatarAnchorY.u1")).toDouble(), 12);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("avatarAnchorX")));

    setActiveUserId(QStringLiteral("u2"));
    // After a user switch, saving writes the same in-memory position under the new user's keys.
    anchor.savePosition();
    EXPECT_EQ(QSettings().value(QStringLiteral("avatarAnchorX.u2")).toDouble(), 640);
    EXPECT_EQ(anchor.position(), QPointF(640, 12)); // no re-read

    setActiveUserId(QStringLiteral("u1"));
    EXPECT_EQ(AvatarAnchorModel(300).position(), QPointF(640, 12));
    setActiveUserId(QString());
    EXPECT_EQ(AvatarAnchorModel(300).position(), QPointF(0, 0)); // an empty id uses the bare keys
}
