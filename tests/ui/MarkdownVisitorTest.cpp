/*
 * Tests the character and paragraph formats MarkdownVisitor gives rendered Markdown. Each test
 * builds a QTextDocument from a block, then reads the format and tab stops of the run or block
 * that contains a given piece of text. The tests cover emphasis, headings, code spans, links and
 * their schemes, breaks, images and HTML. They also cover block separators; bullet, ordered,
 * nested and task lists; quotes, tables, code inside lists, and a caller-supplied colour.
 */
#include "RenderedText.h"

#include "ui/MarkdownRenderer.h"
#include "ui/MarkdownVisitor.h"
#include "ui/SystemColors.h"
#include "ui/SystemFonts.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Compares only the family with the monospaced font, so the check holds whatever pixel size the
// code uses.
bool isMonospaced(const QTextCharFormat &format)
{
    return format.font().family() == SystemFonts::monospaced(13).family();
}

// Tab stops live in the block format, which is where lists and tables put them.
QList<QTextOption::Tab> tabsOf(const QTextBlock &block)
{
    return block.blockFormat().tabPositions();
}
} // namespace

TEST(MarkdownVisitorTest, EmphasisAndStrongChangeOnlyTheirRuns)
{
    const auto document = buildDocument(renderSingleBlock(QStringLiteral("Say *hello* and **bold** and ***both***")));
    // The plain run shows the defaults: a 13 px system font, normal weight and black text.
    const QTextCharFormat plain = formatOf(*document, QStringLiteral("Say"));
    EXPECT_FALSE(plain.fontItalic());
    EXPECT_EQ(plain.font().weight(), QFont::Normal);
    EXPECT_EQ(plain.font().pixelSize(), 13);
    EXPECT_EQ(plain.font().family(), SystemFonts::system(13).family());
    EXPECT_EQ(plain.foreground().color(), QColor(Qt::black));

    const QTextCharFormat italic = formatOf(*document, QStringLiteral("hello"));
    EXPECT_TRUE(italic.fontItalic());
    EXPECT_EQ(italic.font().pixelSize(), 13);
    EXPECT_EQ(italic.font().weight(), QFont::Normal);

    // Triple stars give italic and bold on the same run.
    EXPECT_EQ(formatOf(*document, QStringLiteral("bold")).font().weight(), QFont::Bold);
    const QTextCharFormat both = formatOf(*document, QStringLiteral("both"));
    EXPECT_TRUE(both.fontItalic());
    EXPECT_EQ(both.font().weight(), QFont::Bold);
}

TEST(MarkdownVisitorTest, HeadingsAreBoldAtFixedSizesByLevel)
{
    for (int level = 1; level <= 6; ++level) {
        for (qreal base : {13.0, 14.0}) {
            // The heading size depends only on the level, 24 - 2 × level: level 1 is 22 px and
            // level 6 is 12 px at either base size.
            const QString markdown = QString(level, QLatin1Char('#')) + QStringLiteral(" Title *x*");
            const auto document = buildDocument(renderSingleBlock(markdown, base));
            const QFont font = formatOf(*document, QStringLiteral("Title")).font();
            EXPECT_EQ(font.pixelSize(), 24 - 2 * level) << level;
            EXPECT_EQ(font.weight(), QFont::Bold) << level;
            // Emphasis inside a heading keeps the heading's size and adds italics.
            const QTextCharFormat emphasis = formatOf(*document, QStringLiteral("x"));
            EXPECT_TRUE(emphasis.fontItalic());
            EXPECT_EQ(emphasis.font().pixelSize(), 24 - 2 * level);
        }
    }
}

TEST(MarkdownVisitorTest, CodeSpansAreSmallerMonospacedAndPink)
{
    const QColor pink = SystemColors::pinkColor(false);
    for (qreal base : {13.0, 14.0}) {
        const auto document = buildDocument(renderSingleBlock(QStringLiteral("Use `a()` or **`b()`**"), base));
        const QTextCharFormat code = formatOf(*document, QStringLiteral("a()"));
        EXPECT_TRUE(isMonospaced(code));
        // Code is one pixel under the base size: 12 px at 13 and 13 px at 14.
        EXPECT_EQ(code.font().pixelSize(), int(base) - 1);
        EXPECT_EQ(code.foreground().color(), pink);
        // Inside strong text, code keeps its monospace family and pink colour and adds bold.
        const QTextCharFormat strongCode = formatOf(*document, QStringLiteral("b()"));
        EXPECT_TRUE(isMonospaced(strongCode));
        EXPECT_EQ(strongCode.font().weight(), QFont::Bold);
        EXPECT_EQ(strongCode.foreground().color(), pink);
    }
}

TEST(MarkdownVisitorTest, LinksAreBlueAndClickableOnlyForSafeSchemes)
{
    const QColor blue = SystemColors::blueColor(false);
    struct Case
    {
        const char *markdown;
        const char *label;
        const char *href; // empty: blue but not a link
    };
    // Labels of refused links stay blue but get no anchor and no href. Bare www text becomes a
    // link with http added in front.
    const Case cases[] = {
        {"[site](https://example.com/a?b=1)", "site", "https://example.com/a?b=1"},
        {"[plain](http://example.com)", "plain", "http://example.com"},
        {"[mail](mailto:someone@example.com)", "mail", "mailto:someone@example.com"},
        {"see www.example.com now", "www.example.com", "http://www.example.com"},
        {"[js](javascript:alert(1))", "js", ""},
        {"[file](file:///etc/passwd)", "file", ""},
        {"[custom](murrowvane://oauth/callback?code=1)", "custom", ""},
        {"[relative](/users/me)", "relative", ""},
        {"[empty]()", "empty", ""},
    };
    for (const Case &test : cases) {
        const auto document = buildDocument(renderSingleBlock(QString::fromUtf8(test.markdown)));
        const QTextCharFormat format = formatOf(*document, QString::fromUtf8(test.label));
        EXPECT_EQ(format.foreground().color(), blue) << test.markdown;
        // An empty href marks a case that must not become an anchor.
        EXPECT_EQ(format.isAnchor(), *test.href != 0) << test.markdown;
        EXPECT_EQ(format.anchorHref(), QString::fromUtf8(test.href)) << test.markdown;
        // No case underlines its label.
        EXPECT_FALSE(format.fontUnderline()) << test.markdown;
    }
}

TEST(MarkdownVisitorTest, LinkAroundCodeSpanTurnsItBlueAndKeepsItMonospaced)
{
    // The link's blue replaces the code span's pink, while the monospaced family stays.
    const auto document = buildDocument(renderSingleBlock(QStringLiteral("[`std::sort`](https://example.com)")));
    const QTextCharFormat format = formatOf(*document, QStringLiteral("std::sort"));
    EXPECT_EQ(format.foreground().color(), SystemColors::blueColor(false));
    EXPECT_TRUE(isMonospaced(format));
    EXPECT_EQ(format.anchorHref(), QStringLiteral("https://example.com"));
}

TEST(MarkdownVisitorTest, BreaksStrikethroughImagesAndHtml)
{
    // A soft break becomes a space, and two trailing spaces give a real newline. An image leaves
    // only its alt text, without emphasis markers. HTML tags are dropped but their inner text is
    // kept, script included.
    EXPECT_EQ(renderSingleBlock(QStringLiteral("one\ntwo")).string(), QStringLiteral("one two"));
    EXPECT_EQ(renderSingleBlock(QStringLiteral("one  \ntwo")).string(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(renderSingleBlock(QStringLiteral("an ![alt *text*](pic.png) here")).string(),
              QStringLiteral("an alt text here"));
    EXPECT_EQ(renderSingleBlock(QStringLiteral("a <b>word</b> <script>x()</script>")).string(),
              QStringLiteral("a word x()"));

    // Strikethrough applies only to the struck run.
    const auto document = buildDocument(renderSingleBlock(QStringLiteral("keep ~~gone~~")));
    EXPECT_TRUE(formatOf(*document, QStringLiteral("gone")).fontStrikeOut());
    EXPECT_FALSE(formatOf(*document, QStringLiteral("keep")).fontStrikeOut());
}

TEST(MarkdownVisitorTest, BlocksEndWithSmallSeparatorsExceptTheLast)
{
    // Three top-level blocks each become a row, and every one except the last ends in a blank-line
    // separator.
    const QList<ParserResult> blocks = renderMarkdown(QStringLiteral("# Head\n\nFirst\n\nSecond"));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].text.string(), QStringLiteral("Head\n\n"));
    EXPECT_EQ(blocks[1].text.string(), QStringLiteral("First\n\n"));
    EXPECT_EQ(blocks[2].text.string(), QStringLiteral("Second"));

    // The separator has only a font: the system font at 0.3 x the base size.
    const AttributedString::Run separator = blocks[1].text.runs().last();
    EXPECT_EQ(separator.text, QStringLiteral("\n\n"));
    // 13 × 0.3 = 3.9, which rounds to 4 px.
    EXPECT_EQ(separator.format.font().pixelSize(), qRound(13 * 0.3));
    EXPECT_FALSE(separator.format.hasProperty(QTextFormat::ForegroundBrush));
    // A heading's separator keeps its small font.
    EXPECT_EQ(blocks[0].text.runs().last().format.font().pixelSize(), qRound(13 * 0.3));
    // The heading's bold does not carry into its separator.
    EXPECT_EQ(blocks[0].text.runs().last().format.font().weight(), QFont::Normal);

    // In the document the separator is two short lines in the small font.
    const auto document = buildDocument(blocks[1].text);
    // The text First plus the two newlines of the separator make three blocks.
    ASSERT_EQ(document->blockCount(), 3);
    EXPECT_EQ(document->lastBlock().charFormat().font().pixelSize(), qRound(13 * 0.3));
}

TEST(MarkdownVisitorTest, BulletListMarkersSitOnTabStops)
{
    const AttributedString text = renderSingleBlock(QStringLiteral("- one\n- two"));
    // Each item is tab, marker, tab, text: a right tab stop ends the marker and a left tab stop
    // starts the text.
    EXPECT_EQ(text.string(), QStringLiteral("\t•\tone\n\t•\ttwo"));

    const auto document = buildDocument(text);
    const qreal bullet = QFontMetricsF(SystemFonts::system(13)).horizontalAdvance(QStringLiteral("•"));
    // The marker ends 3 points in plus the bullet width rounded up, and the text starts 4 points
    // after that.
    const qreal markerEnd = 3 + std::ceil(bullet);
    for (const QString &item : {QStringLiteral("one"), QStringLiteral("two")}) {
        const QTextBlock block = blockOf(*document, item);
        const QList<QTextOption::Tab> tabs = tabsOf(block);
        ASSERT_EQ(tabs.size(), 2);
        EXPECT_EQ(tabs[0].type, QTextOption::RightTab);
        EXPECT_DOUBLE_EQ(tabs[0].position, markerEnd);
        EXPECT_EQ(tabs[1].type, QTextOption::LeftTab);
        EXPECT_DOUBLE_EQ(tabs[1].position, markerEnd + 4);
        // Wrapped lines start where the text does.
        EXPECT_DOUBLE_EQ(block.blockFormat().leftMargin(), markerEnd + 4);
        // A negative first-line indent equal to the left margin puts the marker at the edge, while
        // wrapped lines start under the text.
        EXPECT_DOUBLE_EQ(block.blockFormat().textIndent(), -(markerEnd + 4));
    }
    // The marker uses the body font and the body colour.
    const QTextCharFormat marker = formatOf(*document, QStringLiteral("•"));
    EXPECT_EQ(marker.font().family(), SystemFonts::system(13).family());
    EXPECT_EQ(marker.foreground().color(), QColor(Qt::black));
}

TEST(MarkdownVisitorTest, OrderedListsCountFromOneAndMeasureTheWidestNumber)
{
    // Items are numbered from 1 whatever number the list starts with.
    EXPECT_EQ(renderSingleBlock(QStringLiteral("3. three\n4. four")).string(), QStringLiteral("\t1.\tthree\n\t2.\tfour"));

    QString ten;
    for (int item = 1; item <= 10; ++item)
        ten += QStringLiteral("%1. item%1\n").arg(item);
    const auto document = buildDocument(renderSingleBlock(ten));
    // The marker column is sized by the widest number, 10., in the monospaced-digit font, and
    // every item shares those stops.
    const qreal widest = QFontMetricsF(SystemFonts::monospacedDigit(13)).horizontalAdvance(QStringLiteral("10."));
    const QList<QTextOption::Tab> tabs = tabsOf(blockOf(*document, QStringLiteral("item1")));
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_DOUBLE_EQ(tabs[0].position, 3 + std::ceil(widest));
    EXPECT_EQ(tabsOf(blockOf(*document, QStringLiteral("item10"))), tabs);
}

TEST(MarkdownVisitorTest, NestedListsMoveNinePointsInAndLaterParagraphsStartAtTheEdge)
{
    // An inner item sits under outer, and last has a second paragraph after a blank line.
    const AttributedString text = renderSingleBlock(QStringLiteral("- outer\n  - inner\n- last\n\n  second paragraph"));
    const auto document = buildDocument(text);
    const QList<QTextOption::Tab> outer = tabsOf(blockOf(*document, QStringLiteral("outer")));
    const QList<QTextOption::Tab> inner = tabsOf(blockOf(*document, QStringLiteral("inner")));
    ASSERT_EQ(outer.size(), 2);
    ASSERT_EQ(inner.size(), 2);
    // Each nesting level moves both stops 9 points to the right.
    EXPECT_DOUBLE_EQ(inner[0].position, outer[0].position + 9);
    EXPECT_DOUBLE_EQ(inner[1].position, outer[1].position + 9);
    // A later paragraph of an item has no paragraph style of its own.
    EXPECT_TRUE(tabsOf(blockOf(*document, QStringLiteral("second"))).isEmpty());
    // The nested item gets its own line in the same tab, marker, tab form.
    EXPECT_TRUE(text.string().startsWith(QStringLiteral("\t•\touter\n\t•\tinner\n\t•\tlast\n")));
}

TEST(MarkdownVisitorTest, QuotesIndentWithSpacesByDepth)
{
    // Depth 1 puts one space in front and depth 2 puts six (1 + 5). A blank quote line stays an
    // empty line.
    EXPECT_EQ(renderSingleBlock(QStringLiteral("> quoted")).string(), QStringLiteral(" quoted"));
    EXPECT_EQ(renderSingleBlock(QStringLiteral("> > deeper")).string(), QStringLiteral("      deeper"));
    const AttributedString text = renderSingleBlock(QStringLiteral("> first\n>\n> second"));
    EXPECT_EQ(text.string(), QStringLiteral(" first\n\n second"));
    // The spaces carry the body font and no colour.
    EXPECT_FALSE(text.runs().first().format.hasProperty(QTextFormat::ForegroundBrush));
}

TEST(MarkdownVisitorTest, TablesLineUpColumnsOnTabStopsWithABoldHeader)
{
    // The alignment row is not shown; its colon makes the Score column right-aligned.
    const AttributedString text =
        renderSingleBlock(QStringLiteral("| Name | Score |\n|------|------:|\n| Ann | 7 |\n| Bob | 12 |"));
    // Cells are joined by tabs and rows by newlines.
    EXPECT_EQ(text.string(), QStringLiteral("Name\tScore\nAnn\t7\nBob\t12"));
    const auto document = buildDocument(text);
    EXPECT_EQ(formatOf(*document, QStringLiteral("Name")).font().weight(), QFont::Bold);
    EXPECT_EQ(formatOf(*document, QStringLiteral("Ann")).font().weight(), QFont::Normal);

    // The right-aligned column ends at one stop, the same on every row.
    const QList<QTextOption::Tab> tabs = tabsOf(blockOf(*document, QStringLiteral("Ann")));
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs[0].type, QTextOption::RightTab);
    const qreal nameWidth = std::ceil(QFontMetricsF(SystemFonts::system(13, QFont::Bold)).horizontalAdvance(QStringLiteral("Name")));
    // The right stop lies past the width of the bold header Name plus the column gap, so Score
    // ends clear of it.
    EXPECT_GT(tabs[0].position, nameWidth + MarkdownVisitor::tableColumnGap);
    // The header and the body rows share one stop, which keeps the column aligned.
    EXPECT_EQ(tabsOf(blockOf(*document, QStringLiteral("Name"))), tabs);
    EXPECT_EQ(tabsOf(blockOf(*document, QStringLiteral("Bob"))), tabs);
}

TEST(MarkdownVisitorTest, TaskListItemsShowTheirState)
{
    // Checked and unchecked tasks show a ballot box character after the bullet.
    EXPECT_EQ(renderSingleBlock(QStringLiteral("- [x] done\n- [ ] open")).string(),
              QStringLiteral("\t•\t☑ done\n\t•\t☐ open"));
}

TEST(MarkdownVisitorTest, CodeInsideListsAndQuotesStaysReadableInTheText)
{
    const AttributedString text = renderSingleBlock(QStringLiteral("1. Install:\n\n   ```sh\n   make install\n   ```\n2. Run"));
    // The fenced code in item 1 becomes its own unprefixed monospaced line, and the numbering
    // continues after it.
    EXPECT_EQ(text.string(), QStringLiteral("\t1.\tInstall:\nmake install\n\t2.\tRun"));
    const auto document = buildDocument(text);
    EXPECT_TRUE(isMonospaced(formatOf(*document, QStringLiteral("make install"))));
    // It lines up with the item's text.
    const QTextBlock code = blockOf(*document, QStringLiteral("make install"));
    // The code's left margin equals the item's second tab stop, so it lines up under Install.
    EXPECT_DOUBLE_EQ(code.blockFormat().leftMargin(), tabsOf(blockOf(*document, QStringLiteral("Install")))[1].position);

    // A rule inside a quote leaves no text of its own, and the paragraph after it has two leading
    // spaces.
    EXPECT_EQ(renderSingleBlock(QStringLiteral("> a\n>\n> ---\n>\n> b")).string(), QStringLiteral(" a\n\n  b"));
}

TEST(MarkdownVisitorTest, CallerColourReplacesTheLabelColour)
{
    // A valid caller colour, here red, replaces the default text colour on plain and emphasised
    // runs alike.
    const QList<ParserResult> blocks =
        MarkdownRenderer::parseMarkdownContent(QStringLiteral("error *text*"), 13, QColor(Qt::red), false);
    ASSERT_EQ(blocks.size(), 1);
    const auto document = buildDocument(blocks[0].text);
    EXPECT_EQ(formatOf(*document, QStringLiteral("error")).foreground().color(), QColor(Qt::red));
    EXPECT_EQ(formatOf(*document, QStringLiteral("text")).foreground().color(), QColor(Qt::red));
}
