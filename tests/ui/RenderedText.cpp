/*
 * Test helpers that run Markdown through MarkdownRenderer and write the results into
 * QTextDocuments, so tests can inspect character formats and paragraphs. renderMarkdown fixes the
 * colour to black and the last argument to false. The lookups search the document's plain text for
 * a needle and fail the test when it is absent.
 */
#include "RenderedText.h"

#include "ui/MarkdownRenderer.h"

#include <QTextCursor>

#include <gtest/gtest.h>

QList<ParserResult> renderMarkdown(const QString &markdown, qreal fontSize)
{
    return MarkdownRenderer::parseMarkdownContent(markdown, fontSize, QColor(Qt::black), false);
}

AttributedString renderSingleBlock(const QString &markdown, qreal fontSize)
{
    const QList<ParserResult> blocks = renderMarkdown(markdown, fontSize);
    EXPECT_EQ(blocks.size(), 1) << qPrintable(markdown);
    // An empty result gives an empty string instead of failing on first(); with several blocks
    // only the first is returned.
    return blocks.isEmpty() ? AttributedString() : blocks.first().text;
}

std::unique_ptr<QTextDocument> buildDocument(const AttributedString &text)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    text.writeTo(document.get());
    return document;
}

QTextCharFormat formatOf(const QTextDocument &document, const QString &needle)
{
    const int position = int(document.toPlainText().indexOf(needle));
    EXPECT_GE(position, 0) << "no " << qPrintable(needle) << " in " << qPrintable(document.toPlainText());
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // A cursor's charFormat is that of the character before its position, so one past the needle's
    // start reads its first character. A missing needle falls back to position 1 after the failed
    // expectation.
    cursor.setPosition(qMax(0, position) + 1);
    return cursor.charFormat();
}

QTextBlock blockOf(const QTextDocument &document, const QString &needle)
{
    const int position = int(document.toPlainText().indexOf(needle));
    EXPECT_GE(position, 0) << "no " << qPrintable(needle);
    // A missing needle falls back to the first paragraph after the failed expectation.
    return document.findBlock(qMax(0, position));
}
