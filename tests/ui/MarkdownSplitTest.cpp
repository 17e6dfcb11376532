/*
 * Tests how MarkdownRenderer splits a reply into top-level rows of text, code blocks and
 * horizontal rules. Code and rules nested inside lists or quotes are folded into the surrounding
 * text row. It also checks how code blocks are trimmed and keep their language, the shape and
 * stability of block ids, and the measured text height. A long reply ending in an unterminated
 * fence must still render whole.
 */
#include "RenderedText.h"

#include "ui/MarkdownRenderer.h"
#include "ui/SystemFonts.h"

#include <QFontMetricsF>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
// Returns the kindName of each block in order, for comparison with the expected lists.
QStringList kinds(const QList<ParserResult> &blocks)
{
    QStringList names;
    for (const ParserResult &block : blocks)
        names.append(block.kindName());
    return names;
}

// Returns each block's id in order.
QStringList ids(const QList<ParserResult> &blocks)
{
    QStringList names;
    for (const ParserResult &block : blocks)
        names.append(block.id);
    return names;
}
} // namespace

TEST(MarkdownSplitTest, TopLevelBlocksBecomeRows)
{
    struct Case
    {
        const char *markdown;
        QStringList kinds;
    };
    const QString text = QStringLiteral("text"), code = QStringLiteral("codeBlock"), rule = QStringLiteral("horizontalRule");
    // Blank input gives no rows, and so does a raw HTML block. Code and rules inside a list or a
    // quote stay in one text row. A heading, indented code, a rule and a table give four rows. An
    // empty fenced block is still a code row.
    const Case cases[] = {
        {"", {}},
        {"   \n\n  ", {}},
        {"Hello", {text}},
        {"First\n\n```swift\nlet a = 1\n```\n\nLast", {text, code, text}},
        {"***", {rule}},
        {"<div>\n<b>hi</b>\n</div>", {}},
        {"- item\n\n  ```\n  code\n  ```\n- other\n\n  ---", {text}},
        {"> quote\n>\n> ```\n> code\n> ```", {text}},
        {"# Title\n\n    indented code\n\n---\n\n| a |\n|---|\n| b |", {text, code, rule, text}},
        {"```\n\n```", {code}},
    };
    for (const Case &test : cases)
        EXPECT_EQ(kinds(renderMarkdown(QString::fromUtf8(test.markdown))), test.kinds) << test.markdown;
}

TEST(MarkdownSplitTest, CodeBlocksAreTrimmedAndKeepTheirLanguage)
{
    // The info string keeps only its first word as the language. The code is trimmed as a whole:
    // the blank lines and the four spaces before first go, but the two spaces before second stay.
    const QList<ParserResult> blocks =
        renderMarkdown(QStringLiteral("Intro\n\n```Python extra words\n\n    first\n  second\n\n```\n\n```\nplain\n```"));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].text.string(), QStringLiteral("Intro\n\n"));
    EXPECT_EQ(blocks[1].language, QStringLiteral("Python"));
    EXPECT_EQ(blocks[1].code, QStringLiteral("first\n  second"));
    EXPECT_EQ(blocks[1].attributedCode.string(), blocks[1].code);
    // Without an info string the language is nullopt, and the id uses unknown in its place.
    EXPECT_EQ(blocks[2].language, std::nullopt);
    EXPECT_EQ(blocks[2].code, QStringLiteral("plain"));
    EXPECT_TRUE(blocks[2].id.startsWith(QStringLiteral("code-unknown-")));
    EXPECT_TRUE(blocks[1].id.startsWith(QStringLiteral("code-Python-")));
}

TEST(MarkdownSplitTest, IdsAreStableAcrossRendersAndUniqueWithinAMessage)
{
    // Identical blocks repeat: two Same paragraphs, two rules and two equal c code blocks.
    const QString markdown = QStringLiteral("Same\n\n---\n\nSame\n\n```c\nx\n```\n\n---\n\n```c\nx\n```\n\nOther");
    const QList<ParserResult> first = renderMarkdown(markdown);
    const QList<ParserResult> second = renderMarkdown(markdown);
    EXPECT_EQ(ids(first), ids(second));

    const QStringList all = ids(first);
    // A set as large as the list means no id occurs twice.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size()) << qPrintable(all.join(u' '));
    // A text id is text-, an optional minus and digits, then # and an occurrence count, so the
    // number may be negative.
    static const QRegularExpression textId(QStringLiteral("^text--?\\d+#\\d+$"));
    EXPECT_TRUE(textId.match(all[0]).hasMatch()) << qPrintable(all[0]);
    EXPECT_TRUE(all[0].endsWith(QStringLiteral("#1")));
    // The second Same paragraph has the first one's id except for its #2 counter, so the counter
    // is what tells equal blocks apart.
    EXPECT_EQ(all[2], QString(all[0]).replace(QStringLiteral("#1"), QStringLiteral("#2")));
    // Rules carry no number, only hr and their occurrence count.
    EXPECT_EQ(all[1], QStringLiteral("hr#1"));
    EXPECT_EQ(all[4], QStringLiteral("hr#2"));
    EXPECT_TRUE(all[5].startsWith(QStringLiteral("code-c-")) && all[5].endsWith(QStringLiteral("#2")));
}

TEST(MarkdownSplitTest, MeasuredHeightIsOneLineForAWord)
{
    // A width of 300 is wide enough for one word, so the height must be one line of the system
    // font, within a pixel.
    for (qreal size : {13.0, 14.0}) {
        const QList<ParserResult> blocks = renderMarkdown(QStringLiteral("Hello"), size);
        ASSERT_EQ(blocks.size(), 1);
        const qreal line = QFontMetricsF(SystemFonts::system(size)).height();
        EXPECT_NEAR(MarkdownRenderer::measureTextHeight(300, blocks[0].text), line, 1.0);
        // Narrower than the text, it wraps to more lines.
        const QList<ParserResult> words = renderMarkdown(QStringLiteral("many words that need to wrap here"), size);
        EXPECT_GT(MarkdownRenderer::measureTextHeight(40, words[0].text), 2 * line);
    }
}

TEST(MarkdownSplitTest, LongRepliesRenderWhole)
{
    QString markdown;
    // Sections are appended until the text reaches 20 KiB; each adds a heading, a paragraph with
    // inline markup, a code block and a list.
    for (int section = 0; markdown.size() < 20 * 1024; ++section) {
        markdown += QStringLiteral("## Part %1\n\nSome *text* with `code` and a [link](https://example.com/%1).\n\n"
                                   "```cpp\nint f%1() { return %1; }\n```\n\n- a\n- b\n\n")
                        .arg(section);
    }
    // An unclosed fence at the very end must still become the last code block, holding the text
    // that follows it.
    markdown += QStringLiteral("```python\nunterminated = [\n");
    const QList<ParserResult> blocks = renderMarkdown(markdown);
    // More than 100 blocks shows that the whole text was split, not just its start.
    EXPECT_GT(blocks.size(), 100);
    EXPECT_EQ(blocks.last().kind, ParserResult::Kind::CodeBlock);
    EXPECT_EQ(blocks.last().code, QStringLiteral("unterminated = ["));
}
