/*
 * Checks that each icon symbol the components use is known to IconSet, appears in its names, maps
 * to a qrc URL under the icons folder, and loads from its path as a valid SVG. Unknown,
 * path-shaped and empty names are rejected.
 */
#include "ui/IconSet.h"

#include <QSvgRenderer>

#include <gtest/gtest.h>

TEST(IconSetTest, EverySymbolTheComponentsUseIsAValidSvg)
{
    for (const char *name : {"doc.on.doc", "checkmark.circle.fill", "plus.circle", "xmark.circle.fill",
                             "exclamationmark.triangle.fill", "calendar"}) {
        const QString symbol = QString::fromLatin1(name);
        EXPECT_TRUE(IconSet::contains(symbol)) << name;
        EXPECT_TRUE(IconSet::names().contains(symbol)) << name;
        EXPECT_EQ(IconSet::url(symbol), QUrl(QStringLiteral("qrc:/Murrowvane/Ui/icons/%1.svg").arg(symbol)));
        QSvgRenderer svg(IconSet::path(symbol));
        EXPECT_TRUE(svg.isValid()) << name;
    }
    EXPECT_FALSE(IconSet::contains(QStringLiteral("no.such.symbol")));
    // A name shaped like a relative path is rejected the same way as an unknown one.
    EXPECT_FALSE(IconSet::contains(QStringLiteral("../resources/atom-one-dark")));
    EXPECT_FALSE(IconSet::contains(QString()));
}
