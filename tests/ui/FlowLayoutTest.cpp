#include "ui/FlowLayout.h"

#include <gtest/gtest.h>

#include <limits>

TEST(FlowLayoutTest, EmptyLayoutIsTheProposedWidthByNothing)
{
    EXPECT_EQ(FlowLayout::sizeThatFits(120, {}, 10), QSizeF(120, 0));
}

TEST(FlowLayoutTest, WrapsWhenTheNextChildWouldPassTheEdge)
{
    const QList<QSizeF> sizes = {{60, 20}, {30, 20}, {20, 20}};
    EXPECT_EQ(FlowLayout::sizeThatFits(100, sizes, 10), QSizeF(100, 50));
    EXPECT_EQ(FlowLayout::placeSubviews(QRectF(0, 0, 100, 50), sizes, 10),
              (QList<QPointF>{{0, 0}, {70, 0}, {0, 30}}));
    // Placing starts at the bounds' corner.
    EXPECT_EQ(FlowLayout::placeSubviews(QRectF(5, 7, 100, 50), sizes, 10).last(), QPointF(5, 37));
}

TEST(FlowLayoutTest, RowsAreAsHighAsTheirTallestChild)
{
    const QList<QSizeF> sizes = {{40, 10}, {40, 30}, {40, 15}};
    EXPECT_EQ(FlowLayout::sizeThatFits(90, sizes, 4), QSizeF(90, 30 + 4 + 15));
}

TEST(FlowLayoutTest, OverWideChildren)
{
    // A first child wider than the row closes the empty first row.
    EXPECT_EQ(FlowLayout::sizeThatFits(50, {{80, 20}}, 10), QSizeF(50, 30));
    EXPECT_EQ(FlowLayout::placeSubviews(QRectF(0, 0, 50, 30), {{80, 20}}, 10), (QList<QPointF>{{0, 10}}));
    // With no spacing the gap is gone.
    EXPECT_EQ(FlowLayout::sizeThatFits(50, {{80, 20}}, 0), QSizeF(50, 20));
    // A later over-wide child stands in a row of its own.
    EXPECT_EQ(FlowLayout::placeSubviews(QRectF(0, 0, 50, 0), {{20, 10}, {80, 10}, {20, 10}}, 0),
              (QList<QPointF>{{0, 0}, {0, 10}, {0, 20}}));
}

TEST(FlowLayoutTest, OpenWidthKeepsOneRow)
{
    const qreal open = std::numeric_limits<qreal>::infinity();
    EXPECT_EQ(FlowLayout::sizeThatFits(open, {{500, 10}, {500, 12}}, 8).height(), 12);
}
