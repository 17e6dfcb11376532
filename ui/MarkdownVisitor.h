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
//
// Message text comes from the backend, so one render costs time linear in
// the size of the node, whatever its nesting, and what is drawn is bounded:
// nesting deeper than maxDrawnDepth is drawn at that depth, and a table
// shows at most maxTableColumns columns and maxTableRows rows below its
// header, followed by a line that says how many were left out. No text is
// dropped from nesting; a cut table copies whole (AttributedString::copyableText).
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
    // Levels of quotes, and of lists, that are drawn further in; deeper
    // ones are drawn at the deepest of these.
    static constexpr int maxDrawnDepth = 16;
    static constexpr int maxTableColumns = 16;
    static constexpr int maxTableRows = 100;

private:
    class Walk;

    // Tab stops of a list at a nesting depth: the marker ends at the first,
    // text starts at the second.
    std::pair<qreal, qreal> listTabStops(int depth, bool ordered, int items) const;

    qreal m_baseFontSize;
    qreal m_newLineFontSize;
    QColor m_textColor;
    bool m_dark;
    const CodeHighlighter *m_codeColorizer;
    // The formats that every render uses, made once.
    QTextCharFormat m_textFormat;
    QTextCharFormat m_codeFormat;
    QTextCharFormat m_indentFormat;
    QTextCharFormat m_separatorFormat;
    qreal m_bulletWidth;
};
