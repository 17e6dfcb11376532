#pragma once

#include "ui/AttributedString.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

struct cmark_node;
class CodeHighlighter;

// Turns one node of a Markdown document, with everything below it, into
// styled text: body text in the system font at the base size, emphasis and
// headings by font traits, pink monospaced code spans, blue links, lists and
// quotes laid out with tab stops and leading spaces, and blocks separated by
// line ends in a very small font. It keeps no state between nodes.
class MarkdownVisitor
{
public:
    MarkdownVisitor(qreal baseFontSize, const QColor &textColor, bool dark,
                    const CodeHighlighter *codeColorizer = nullptr);

    qreal baseFontSize() const { return m_baseFontSize; }
    qreal newLineFontSize() const { return m_newLineFontSize; }
    QColor textColor() const { return m_textColor; }
    const CodeHighlighter *codeColorizer() const { return m_codeColorizer; }

    AttributedString visit(cmark_node *node) const;

    // The address a link may open: only http, https and mailto URLs are
    // clickable, since message text comes from the backend.
    static std::optional<QUrl> clickableUrl(const QString &destination);

    // Gap between table columns.
    static constexpr qreal tableColumnGap = 16;

private:
    AttributedString visitChildren(cmark_node *node) const;
    AttributedString visitParagraph(cmark_node *node) const;
    AttributedString visitHeading(cmark_node *node) const;
    AttributedString visitBlockQuote(cmark_node *node) const;
    AttributedString visitList(cmark_node *node) const;
    AttributedString visitItem(cmark_node *node) const;
    AttributedString visitNestedCodeBlock(cmark_node *node) const;
    AttributedString visitTable(cmark_node *node) const;
    AttributedString visitLink(cmark_node *node) const;

    void appendSeparator(AttributedString &text, cmark_node *node, const QString &separator) const;
    QTextCharFormat textFormat() const;
    // Tab stops of a list: the marker ends at the first, text starts at the second.
    std::pair<qreal, qreal> listTabStops(cmark_node *list) const;

    qreal m_baseFontSize;
    qreal m_newLineFontSize;
    QColor m_textColor;
    bool m_dark;
    const CodeHighlighter *m_codeColorizer;
};
