/*
 * Tests how MarkdownContentModel turns a reply into rows and keeps them while the text streams in,
 * how its style setters rebuild it, and which links it opens. It also tests how
 * AttributedString::updateFrom edits an already written QTextDocument in place. The streaming test
 * watches the model's signals with QSignalSpy. A row whose block is unchanged must survive, and a
 * grown block must be reported through dataChanged. New blocks, and blocks that change kind, must
 * arrive as row inserts and removals rather than as a reset.
 */
#include "ui/AttributedString.h"
#include "ui/MarkdownContentModel.h"
#include "ui/MarkdownRenderer.h"

#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {
// Collects the BlockIdRole of every row in order, so comparing the lists before and after
// setContent shows which rows survived.
QStringList rowIds(const MarkdownContentModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.data(model.index(row), MarkdownContentModel::BlockIdRole).toString());
    return ids;
}
} // namespace

TEST(MarkdownContentModelTest, StreamingKeepsRowsWhoseBlocksDidNotChange)
{
    MarkdownContentModel model;
    // This gives three blocks: the intro paragraph, the cpp code block, and the unfinished
    // paragraph "Still typ".
    model.setContent(QStringLiteral("Intro paragraph.\n\n```cpp\nint a;\n```\n\nStill typ"));
    ASSERT_EQ(model.rowCount(), 3);
    const QStringList before = rowIds(model);

    // The spies are created after the first setContent, so they count only the signals of the
    // update below.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setContent(QStringLiteral("Intro paragraph.\n\n```cpp\nint a;\n```\n\nStill typing.\n\n- new"));

    // The growing paragraph is the same row with new text; the list is new.
    ASSERT_EQ(model.rowCount(), 4);
    const QStringList after = rowIds(model);
    // Row 2's id changes with its text, yet the row is kept and updated through a single
    // dataChanged rather than removed and inserted again.
    EXPECT_EQ(after.mid(0, 2), before.mid(0, 2));
    EXPECT_NE(after[2], before[2]);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_TRUE(model.data(model.index(2), MarkdownContentModel::AttributedTextRole).isValid());
    ASSERT_EQ(inserted.count(), 1);
    // rowsInserted carries parent, first and last, so 3 and 3 mean exactly one new row at the end:
    // the list.
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 3);

    // A block that turns into another kind is replaced.
    removed.clear();
    inserted.clear();
    // The paragraph and the list at rows 2 and 3 give way to a single rule. That is one removal
    // spanning rows 2 to 3, then one insertion starting at row 2.
    model.setContent(QStringLiteral("Intro paragraph.\n\n```cpp\nint a;\n```\n\n---"));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(2), MarkdownContentModel::KindRole).toString(), QStringLiteral("horizontalRule"));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);
    EXPECT_EQ(removed[0][2].toInt(), 3);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    // The untouched code row still reports its kind, its language and its code without the fence
    // lines.
    EXPECT_EQ(model.data(model.index(1), MarkdownContentModel::KindRole).toString(), QStringLiteral("codeBlock"));
    EXPECT_EQ(model.data(model.index(1), MarkdownContentModel::LanguageRole).toString(), QStringLiteral("cpp"));
    EXPECT_EQ(model.data(model.index(1), MarkdownContentModel::CodeRole).toString(), QStringLiteral("int a;"));
}

TEST(MarkdownContentModelTest, StyleChangesRebuildEveryRow)
{
    MarkdownContentModel model;
    model.setContent(QStringLiteral("one\n\n---\n\ntwo"));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Each style setter (font size, text colour, dark flag) resets the model once. The row count
    // stays 3: text, rule, text.
    model.setFontSize(14);
    model.setTextColor(Qt::red);
    model.setDark(!model.dark());
    EXPECT_EQ(reset.count(), 3);
    EXPECT_EQ(model.count(), 3);
    // Empty content leaves no rows.
    model.setContent(QString());
    EXPECT_EQ(model.count(), 0);
}

TEST(MarkdownContentModelTest, OnlyWebAndMailLinksOpen)
{
    MarkdownContentModel model;
    // openLink returns false for each of these: a script link, a local file, a custom scheme, an
    // empty string and a data link.
    for (const char *link : {"javascript:alert(1)", "file:///etc/passwd", "murrowvane://oauth/callback", "", "data:text/html,x"})
        EXPECT_FALSE(model.openLink(QString::fromUtf8(link))) << link;
}

namespace {
// The first text block of a reply as the message view gets it.
AttributedString firstText(const QString &markdown)
{
    // Renders at base size 13 with an invalid QColor, so there is no caller colour, and returns
    // the first Text block. If there is none, it returns an empty AttributedString.
    for (const ParserResult &block : MarkdownRenderer::parseMarkdownContent(markdown, 13, QColor(), false)) {
        if (block.kind == ParserResult::Kind::Text)
            return block.text;
    }
    return {};
}
} // namespace

TEST(AttributedStringTest, AnUpdatedDocumentEqualsOneWrittenAnewAndKeepsItsUnchangedStart)
{
    struct Case
    {
        const char *what;
        QString before;
        QString after;
        // Whether the document's first block must keep its revision, that is, updateFrom must not
        // rewrite it.
        bool keepsFirstParagraph;
    };
    const Case cases[] = {
        {"the last paragraph grows", "Intro.\n\nStill typ", "Intro.\n\nStill typing the rest", true},
        {"a paragraph is added", "Intro.\n\nSecond.", "Intro.\n\nSecond.\n\nThird **bold**.", true},
        {"a list item is added", "Intro.\n\n- one", "Intro.\n\n- one\n- two", true},
        {"a paragraph in the middle changes", "Intro.\n\nMiddle.\n\nEnd.", "Intro.\n\nMiddle changed.\n\nEnd.", true},
        {"paragraphs go away", "Intro.\n\nSecond.\n\nThird.", "Intro.", true},
        {"the first paragraph changes", "Intro.\n\nSecond.", "Introduction.\n\nSecond.", false},
        {"nothing changes", "Intro.\n\nSecond.", "Intro.\n\nSecond.", true},
    };
    for (const Case &c : cases) {
        // Every input here renders as a single Text block, so the first Text block holds the whole
        // reply.
        const AttributedString before = firstText(c.before);
        const AttributedString after = firstText(c.after);
        QTextDocument updated;
        before.writeTo(&updated);
        // QTextBlock::revision changes when a block is edited, so recording it before the update
        // shows whether updateFrom touched the first paragraph.
        const int revision = updated.firstBlock().revision();
        after.updateFrom(before, &updated);
        QTextDocument fresh;
        after.writeTo(&fresh);
        // The updated document must match a fresh write in both HTML and block count, so no stale
        // or extra blocks are left behind.
        EXPECT_EQ(updated.toHtml(), fresh.toHtml()) << c.what;
        EXPECT_EQ(updated.blockCount(), fresh.blockCount()) << c.what;
        EXPECT_EQ(updated.firstBlock().revision() == revision, c.keepsFirstParagraph) << c.what;
    }
}
