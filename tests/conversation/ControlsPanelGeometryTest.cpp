/*
 * Checks the pure size and placement rules of the controls panel against tables of worked numbers:
 * the panel's height from what it shows, its frame under the avatar and within the screen, the
 * bottom edge kept through other frame changes, and the message field's height from typed lines.
 * Each table row holds an input and the exact expected output, so a changed constant shows up as a
 * failing row with its inputs printed beside it.
 */
#include "conversation/controls/ControlsPanelGeometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
using Content = ControlsPanelGeometry::Content;

// Heights add up section by section and are capped at 400 points; a banner's height only raises
// the total.
TEST(ControlsPanelGeometry, HeightFollowsWhatThePanelShows)
{
    struct Case
    {
        Content content;
        double height;
    };
    // Content is {messageCount, isRecording, isFavoritesListVisible, hasFavorites, bannerHeight}.
    // For example, four messages give 370, which leaves 260 for the list once the close row's 50
    // and the input bar's 60 are taken off; one message while recording would reach 460 and is cut
    // to 400.
    const Case cases[] = {
        {{0, false, false, false}, 110},  // empty list 50 + input bar 60
        {{2, false, false, false}, 270},  // 160 + close row 50 + 60
        {{4, false, false, false}, 370},
        {{5, false, false, false}, 400},  // 300 + 50 + 60 = 410, cut
        {{12, false, false, false}, 400},
        {{0, false, true, true}, 310},    // favourites grid 250 + 60
        {{0, false, true, false}, 60},    // the grid with nothing in it
        {{3, false, true, true}, 360},    // the close row's room stays
        {{0, true, false, false}, 350},   // recording row 300
        {{1, true, false, false}, 400},   // 110 + 50 + 300, cut
        {{0, false, false, false, 262.5}, 262.5}, // a banner grows the panel to its height
        {{2, false, false, false, 120}, 270},     // but does not shrink it
        {{0, false, false, false, 620}, 400},     // within the limit
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ControlsPanelGeometry::height(c.content), c.height)
            << c.content.messageCount << " messages, recording " << c.content.isRecording << ", favourites "
            << c.content.isFavoritesListVisible << "/" << c.content.hasFavorites << ", banner "
            << c.content.bannerHeight;
    }
}

// The frame is 300 points wide, centred on the avatar and 10 below its y, then kept 10 inside the
// visible frame's left, right and bottom, with no bound at the top.
TEST(ControlsPanelGeometry, CentredUnderTheAvatarAndKeptOnTheScreen)
{
    // Desktop coordinates: y grows upwards, (0, 0) is the bottom-left corner.
    const QRectF visible(0, 70, 1440, 830);
    struct Case
    {
        const char *what;
        QRectF avatar;
        std::optional<QRectF> visibleFrame;
        QRectF frame;
    };
    // Worked example: the avatar's centre is 600 + 168.75 / 2 = 684.375, so x = 534.375. At the
    // right edge, 1484.375 − 150 would overflow and is clamped to 1440 − 10 − 300 = 1130. In the
    // narrow frame the right bound would give 50, but the left bound's 60 is applied last and
    // wins.
    const Case cases[] = {
        {"in the middle", QRectF(600, 300, 168.75, 300), visible, QRectF(534.375, 290, 300, 110)},
        {"on the bottom line: 10 below the feet, 10 above the frame's bottom", QRectF(600, 70, 168.75, 300),
         visible, QRectF(534.375, 80, 300, 110)},
        {"at the bottom-left corner", QRectF(0, 70, 168.75, 300), visible, QRectF(10, 80, 300, 110)},
        {"at the right edge", QRectF(1400, 400, 168.75, 300), visible, QRectF(1130, 390, 300, 110)},
        {"above the top: no bound there", QRectF(600, 2000, 168.75, 300), visible, QRectF(534.375, 1990, 300, 110)},
        {"a frame narrower than 320: the left bound wins", QRectF(100, 300, 168.75, 300), QRectF(50, 0, 310, 800),
         QRectF(60, 290, 300, 110)},
        {"on no screen: not clamped", QRectF(-100, 0, 168.75, 300), std::nullopt, QRectF(-165.625, -10, 300, 110)},
    };
    // The panel height passed in is 110 for every row, matching the empty panel's height in the
    // test above.
    for (const Case &c : cases)
        EXPECT_EQ(ControlsPanelGeometry::frame(c.avatar, 110, c.visibleFrame), c.frame) << c.what;
}

// A frame whose y lies under the pinned bottom line is moved up to that line; one at or above it,
// and any frame when no line is given, comes back unchanged.
TEST(ControlsPanelGeometry, OtherFrameChangesKeepTheBottomEdge)
{
    const QRectF taller(10, 80, 300, 270);
    EXPECT_EQ(ControlsPanelGeometry::pinned(taller, std::nullopt), taller);
    EXPECT_EQ(ControlsPanelGeometry::pinned(taller, 80.0), taller);
    // Half a point above the line counts as above, so the frame is not snapped down onto it.
    EXPECT_EQ(ControlsPanelGeometry::pinned(QRectF(10, 80.5, 300, 270), 80.0), QRectF(10, 80.5, 300, 270));
    // Only y moves; the width, the height and the x of 12 are kept.
    EXPECT_EQ(ControlsPanelGeometry::pinned(QRectF(12, -80, 300, 430), 80.0), QRectF(12, 80, 300, 430));
}

// One line is 32 points and each further line break adds 22, up to 120 for five lines. The frame
// is never lower than 40.
TEST(ControlsPanelGeometry, InputHeightCountsTypedLines)
{
    struct Case
    {
        QString text;
        double wanted;
        double frame;
    };
    // Seven lines still give 120, because the height stops growing after the fifth. The last row
    // has four lines, counting CR, LINE SEPARATOR and PARAGRAPH SEPARATOR each as a break.
    const Case cases[] = {
        {"", 32, 40},
        {"one line", 32, 40},
        {QString(400, u'w'), 32, 40}, // wrapping does not count
        {"a\nb", 54, 54},
        {"a\nb\nc", 76, 76},
        {"a\nb\nc\nd", 98, 98},
        {"a\nb\nc\nd\ne", 120, 120},
        {"a\nb\nc\nd\ne\nf\ng", 120, 120},
        {QStringLiteral("a\rb\u2028c\u2029d"), 98, 98}, // every kind of line break
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ControlsPanelGeometry::inputHeight(c.text), c.wanted) << c.text.toStdString();
        // The frame height is derived from the computed height, not from the expected one, so a
        // wrong inputHeight shows up in both checks.
        EXPECT_EQ(ControlsPanelGeometry::inputFrameHeight(ControlsPanelGeometry::inputHeight(c.text)), c.frame);
    }
    // The field's first height, before any text.
    EXPECT_EQ(ControlsPanelGeometry::inputFrameHeight(40), 40);
}
} // namespace
