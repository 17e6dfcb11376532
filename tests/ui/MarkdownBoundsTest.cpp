// What the message view draws of hostile replies: deep nesting is drawn at
// a bounded depth with all its text, huge tables in part with a line that
// says what was left out, and copying gives back everything.

#include "HostileMarkdown.h"
#include "RenderedText.h"

#include "ui/MarkdownVisitor.h"

#include <QTextLayout>
#include <QTextOption>

#include <gtest/gtest.h>

using namespace HostileMarkdown;

namespace {
qsizetype leadingSpaces(const QString &text)
{
    qsizetype count = 0;
    while (count < text.size() && text[count] == QLatin1Char(' '))
        ++count;
    return count;
}

// A table's rows as the view shows them, a tab between cells.
QString shownRow(int row, int columns)
{
    QStringList cells;
    for (int column = 0; column < columns; ++column)
        cells.append(row < 0 ? QStringLiteral("h%1").arg(column) : tableCell(row, column));
    return cells.join(QLatin1Char('\t'));
}

QString wholeTable(int columns, int rows)
{
    QStringList lines;
    for (int row = -1; row < rows; ++row)
        lines.append(shownRow(row, columns));
    return lines.join(QLatin1Char('\n'));
}
} // namespace

TEST(MarkdownBoundsTest, DeepQuotesAreDrawnAtTheDeepestLevelWithTheirText)
{
    // Each quote level d moves a first line in by 4d + 1 spaces (1, 5, 9 …);
    // from the 17th level on, nothing more.
    struct Case
    {
        int depth;
        qsizetype spaces;
    };
    const Case cases[] = {{1, 1}, {3, 15}, {16, 496}, {17, 496}, {300, 496}, {5000, 496}, {50000, 496}};
    for (const Case &test : cases) {
        const QString text = renderSingleBlock(nestedQuotes(test.depth)).string();
        EXPECT_EQ(leadingSpaces(text), test.spaces) << test.depth;
        EXPECT_EQ(text.mid(leadingSpaces(text)), QStringLiteral("x")) << test.depth;
    }
}

TEST(MarkdownBoundsTest, ParagraphsOfQuotesBeyondTheDepthLineUpWithTheDeepestLevel)
{
    // "> level 1", "> > level 2" … each level a paragraph and a deeper quote.
    QString markdown;
    for (int level = 1; level <= 20; ++level)
        markdown += QStringLiteral("> ").repeated(level) + QStringLiteral("level %1\n").arg(level)
                    + QStringLiteral("> ").repeated(level) + QLatin1Char('\n');
    const QStringList lines = renderSingleBlock(markdown).string().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 20);
    // Level k's paragraph follows its own quote's spaces and its parent's:
    // (4(k - 1) + 1) + (4(k - 2) + 1).
    EXPECT_EQ(lines[1], QString(6, QLatin1Char(' ')) + QStringLiteral("level 2"));
    EXPECT_EQ(lines[15], QString(118, QLatin1Char(' ')) + QStringLiteral("level 16"));
    // Deeper levels are further paragraphs of the 16th: its 61 spaces.
    for (int level = 17; level <= 20; ++level)
        EXPECT_EQ(lines[level - 1], QString(61, QLatin1Char(' ')) + QStringLiteral("level %1").arg(level));
}

TEST(MarkdownBoundsTest, DeepListsAreDrawnAtTheDeepestLevelWithEveryItem)
{
    const AttributedString text = renderSingleBlock(nestedList(800));
    EXPECT_EQ(text.string().count(QStringLiteral("\t•\t")), 800);
    const auto document = buildDocument(text);
    const auto textStart = [&](int level) {
        const QList<QTextOption::Tab> tabs = blockOf(*document, QStringLiteral("(%1)").arg(level)).blockFormat().tabPositions();
        return tabs.size() == 2 ? tabs[1].position : -1.0;
    };
    const qreal top = textStart(0);
    ASSERT_GT(top, 0);
    for (int level : {1, 15, 16, 17, 400, 799})
        EXPECT_DOUBLE_EQ(textStart(level), top + 9 * qMin(level, 15)) << level;
}

TEST(MarkdownBoundsTest, LargeTablesShowTheirFirstColumnsAndRowsAndSayWhatIsLeftOut)
{
    struct Case
    {
        int columns;
        int rows;
        const char *note; // empty: the whole table is shown
    };
    const Case cases[] = {
        {200, 300, "184 more columns and 200 more rows not shown"},
        {16, 100, ""},
        {17, 3, "1 more column not shown"},
        {2, 101, "1 more row not shown"},
        {20, 102, "4 more columns and 2 more rows not shown"},
    };
    for (const Case &test : cases) {
        const QList<ParserResult> blocks = renderMarkdown(wideTable(test.columns, test.rows));
        ASSERT_EQ(blocks.size(), 1);
        const QStringList lines = blocks[0].text.string().split(QLatin1Char('\n'));
        const int shownColumns = qMin(test.columns, 16);
        const int shownRows = qMin(test.rows, 100);
        const bool cut = *test.note != 0;
        ASSERT_EQ(lines.size(), 1 + shownRows + (cut ? 1 : 0)) << test.columns << "x" << test.rows;
        EXPECT_EQ(lines[0], shownRow(-1, shownColumns));
        EXPECT_EQ(lines[shownRows], shownRow(shownRows - 1, shownColumns));
        if (cut) {
            EXPECT_EQ(lines.last(), QString::fromUtf8(test.note));
        }

        // Copying all that is shown gives the whole table.
        const auto document = buildDocument(blocks[0].text);
        EXPECT_EQ(AttributedString::copyableText(*document, 0, document->characterCount() - 1),
                  cut ? wholeTable(test.columns, test.rows) : blocks[0].text.string())
            << test.columns << "x" << test.rows;
    }
}

TEST(MarkdownBoundsTest, CopyingPartOfACutTableCopiesWhatIsShown)
{
    // The table inside a quote, between two paragraphs of the same block.
    QString markdown = QStringLiteral("> Before\n>\n");
    for (const QString &line : wideTable(18, 2).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        markdown += QStringLiteral("> ") + line + QLatin1Char('\n');
    markdown += QStringLiteral(">\n> After");
    const auto document = buildDocument(renderSingleBlock(markdown));
    const QString shown = document->toPlainText();
    const int tableStart = int(shown.indexOf(QStringLiteral("h0")));
    const int tableEnd = int(shown.indexOf(QStringLiteral("not shown"))) + 9;
    ASSERT_GT(tableStart, 0);
    ASSERT_GT(tableEnd, tableStart);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("After")));

    struct Case
    {
        int start;
        int end;
        QString copied;
    };
    const Case cases[] = {
        {0, int(shown.size()), shown.left(tableStart) + wholeTable(18, 2) + shown.mid(tableEnd)},
        {int(shown.size()), tableStart, wholeTable(18, 2) + shown.mid(tableEnd)},
        {tableStart, tableEnd, wholeTable(18, 2)},
        {tableStart + 1, tableEnd, shown.mid(tableStart + 1, tableEnd - tableStart - 1)},
        {0, tableStart + 2, shown.left(tableStart + 2)},
    };
    for (const Case &test : cases)
        EXPECT_EQ(AttributedString::copyableText(*document, test.start, test.end), test.copied)
            << test.start << ".." << test.end;
}

// A table wider than its view keeps every row on one line, each cell at its
// own column and clear of the one before it: a wrapped row would put the
// end of one cell under the start of another. A tab in a cell stays a space.
TEST(MarkdownBoundsTest, WideTableRowsKeepTheirCellsInTheirColumns)
{
    QString markdown = wideTable(16, 3);
    markdown += QStringLiteral("| tab\there |") + QStringLiteral(" x |").repeated(15) + QLatin1Char('\n');
    const auto document = buildDocument(renderSingleBlock(markdown));
    document->setTextWidth(300);
    ASSERT_GT(document->idealWidth(), 300) << "the table is wider than the view";

    QList<qreal> columnStarts;
    for (QTextBlock row = document->begin(); row.isValid(); row = row.next()) {
        const QTextLayout *layout = row.layout();
        ASSERT_EQ(layout->lineCount(), 1) << qPrintable(row.text());
        const QTextLine line = layout->lineAt(0);
        const QStringList cells = row.text().split(QLatin1Char('\t'));
        ASSERT_EQ(cells.size(), 16) << qPrintable(row.text());
        int position = 0;
        qreal previousEnd = 0;
        for (qsizetype column = 0; column < cells.size(); ++column) {
            const qreal start = line.cursorToX(position + (column > 0 ? 1 : 0));
            if (column > 0)
                EXPECT_GT(start, previousEnd) << qPrintable(row.text()) << " column " << column;
            if (row == document->begin())
                columnStarts.append(start);
            else
                EXPECT_DOUBLE_EQ(start, columnStarts[column]) << qPrintable(row.text()) << " column " << column;
            position += int(cells[column].size()) + (column > 0 ? 1 : 0);
            previousEnd = line.cursorToX(position);
        }
    }
    EXPECT_TRUE(document->lastBlock().text().startsWith(QStringLiteral("tab here\t")));
}
