#include "MarkdownVisitor.h"

#include "ui/MarkdownDocument.h"
#include "ui/SystemColors.h"
#include "ui/SystemFonts.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cmath>

namespace {
QTextCharFormat formatWith(const QFont &font, const QColor &color = QColor())
{
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    if (color.isValid())
        format.setForeground(color);
    return format;
}

bool hasFont(const QTextCharFormat &format)
{
    return format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontFamily);
}

bool isList(cmark_node *node)
{
    return cmark_node_get_type(node) == CMARK_NODE_LIST;
}

int countAncestors(cmark_node *node, bool (*matches)(cmark_node *))
{
    int count = 0;
    for (cmark_node *up = cmark_node_parent(node); up; up = cmark_node_parent(up)) {
        if (matches(up))
            ++count;
    }
    return count;
}

bool isBlockQuote(cmark_node *node)
{
    return cmark_node_get_type(node) == CMARK_NODE_BLOCK_QUOTE;
}

cmark_node *nearestListAncestor(cmark_node *node)
{
    for (cmark_node *up = cmark_node_parent(node); up; up = cmark_node_parent(up)) {
        if (isList(up))
            return up;
    }
    return nullptr;
}

qreal advance(const AttributedString &text)
{
    qreal width = 0;
    for (const AttributedString::Run &run : text.runs())
        width += QFontMetricsF(run.format.font()).horizontalAdvance(run.text);
    return width;
}
} // namespace

MarkdownVisitor::MarkdownVisitor(qreal baseFontSize, const QColor &textColor, bool dark,
                                 const CodeHighlighter *codeColorizer)
    : m_baseFontSize(baseFontSize)
    , m_newLineFontSize(baseFontSize * 0.3)
    , m_textColor(textColor.isValid() ? textColor : SystemColors::labelColor(dark))
    , m_dark(dark)
    , m_codeColorizer(codeColorizer)
{
}

std::optional<QUrl> MarkdownVisitor::clickableUrl(const QString &destination)
{
    const QUrl url(destination, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty())
            return std::nullopt;
        return url;
    }
    if (scheme == u"mailto" && !url.path().isEmpty())
        return url;
    return std::nullopt;
}

QTextCharFormat MarkdownVisitor::textFormat() const
{
    return formatWith(SystemFonts::system(m_baseFontSize), m_textColor);
}

AttributedString MarkdownVisitor::visit(cmark_node *node) const
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
        return visitParagraph(node);
    case CMARK_NODE_HEADING:
        return visitHeading(node);
    case CMARK_NODE_BLOCK_QUOTE:
        return visitBlockQuote(node);
    case CMARK_NODE_LIST:
        return visitList(node);
    case CMARK_NODE_ITEM:
        return visitItem(node);
    case CMARK_NODE_CODE_BLOCK:
        return visitNestedCodeBlock(node);
    case CMARK_NODE_THEMATIC_BREAK:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_HTML_INLINE:
        return {};
    case CMARK_NODE_TEXT:
        return AttributedString(MarkdownDocument::literal(node), textFormat());
    case CMARK_NODE_SOFTBREAK:
        return AttributedString(QStringLiteral(" "), textFormat());
    case CMARK_NODE_LINEBREAK:
        return AttributedString(QStringLiteral("\n"), textFormat());
    case CMARK_NODE_CODE:
        return AttributedString(MarkdownDocument::literal(node),
                                formatWith(SystemFonts::monospaced(m_baseFontSize - 1),
                                           SystemColors::pinkColor(m_dark)));
    case CMARK_NODE_EMPH:
    case CMARK_NODE_STRONG: {
        const bool italic = cmark_node_get_type(node) == CMARK_NODE_EMPH;
        AttributedString text = visitChildren(node);
        text.updateFormats([italic](QTextCharFormat &format) {
            if (!hasFont(format))
                return;
            if (italic)
                format.setFontItalic(true);
            else
                format.setFontWeight(QFont::Bold);
        });
        return text;
    }
    case CMARK_NODE_LINK:
        return visitLink(node);
    default:
        break;
    }
    const QString type = MarkdownDocument::typeName(node);
    if (type == u"strikethrough") {
        AttributedString text = visitChildren(node);
        text.updateFormats([](QTextCharFormat &format) { format.setFontStrikeOut(true); });
        return text;
    }
    if (type == u"table")
        return visitTable(node);
    // Images show their alternative text; the document and anything else
    // is the plain concatenation of its children.
    return visitChildren(node);
}

AttributedString MarkdownVisitor::visitChildren(cmark_node *node) const
{
    AttributedString text;
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        text.append(visit(child));
    return text;
}

void MarkdownVisitor::appendSeparator(AttributedString &text, cmark_node *node, const QString &separator) const
{
    if (!cmark_node_parent(node) || MarkdownDocument::isLast(node))
        return;
    text.append(separator, formatWith(SystemFonts::system(m_newLineFontSize)));
}

AttributedString MarkdownVisitor::visitParagraph(cmark_node *node) const
{
    AttributedString text = visitChildren(node);
    const bool inList = nearestListAncestor(node) != nullptr;
    appendSeparator(text, node, inList ? QStringLiteral("\n") : QStringLiteral("\n\n"));
    return text;
}

AttributedString MarkdownVisitor::visitHeading(cmark_node *node) const
{
    AttributedString text = visitChildren(node);
    const int size = 24 - 2 * qBound(1, cmark_node_get_heading_level(node), 6);
    text.updateFormats([size](QTextCharFormat &format) {
        if (!hasFont(format))
            return;
        format.setFontWeight(QFont::Bold);
        format.setProperty(QTextFormat::FontPixelSize, size);
        format.clearProperty(QTextFormat::FontPointSize);
    });
    appendSeparator(text, node, QStringLiteral("\n\n"));
    return text;
}

AttributedString MarkdownVisitor::visitBlockQuote(cmark_node *node) const
{
    const int depth = countAncestors(node, isBlockQuote);
    const int spaces = (depth * 12 + 3) / 3;
    const AttributedString indent(QString(spaces, QLatin1Char(' ')),
                                  formatWith(SystemFonts::system(m_baseFontSize)));
    AttributedString text;
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        AttributedString rendered = visit(child);
        rendered.prepend(indent);
        text.append(rendered);
    }
    appendSeparator(text, node, QStringLiteral("\n\n"));
    return text;
}

std::pair<qreal, qreal> MarkdownVisitor::listTabStops(cmark_node *list) const
{
    const int depth = countAncestors(list, isList);
    qreal markerWidth = 0;
    if (cmark_node_get_list_type(list) == CMARK_ORDERED_LIST) {
        const QString widest = QString::number(MarkdownDocument::childCount(list)) + QLatin1Char('.');
        markerWidth = QFontMetricsF(SystemFonts::monospacedDigit(m_baseFontSize)).horizontalAdvance(widest);
    } else {
        markerWidth = QFontMetricsF(SystemFonts::system(m_baseFontSize)).horizontalAdvance(QStringLiteral("•"));
    }
    const qreal first = depth * 9 + 3 + std::ceil(markerWidth);
    return {first, first + 4};
}

AttributedString MarkdownVisitor::visitList(cmark_node *node) const
{
    const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    const auto [markerEnd, textStart] = listTabStops(node);

    QTextBlockFormat style;
    style.setTabPositions({QTextOption::Tab(markerEnd, QTextOption::RightTab),
                           QTextOption::Tab(textStart, QTextOption::LeftTab)});
    // Wrapped lines start where the text does; the first line starts at the
    // edge and reaches the text through the marker's tabs.
    style.setLeftMargin(textStart);
    style.setTextIndent(-textStart);

    QTextCharFormat markerFormat = formatWith(ordered ? SystemFonts::monospacedDigit(m_baseFontSize)
                                                      : SystemFonts::system(m_baseFontSize),
                                              m_textColor);
    AttributedString text;
    int number = 1;
    for (cmark_node *item = cmark_node_first_child(node); item; item = cmark_node_next(item), ++number) {
        AttributedString rendered = visit(item);
        const QString marker = ordered ? QStringLiteral("\t%1.\t").arg(number) : QStringLiteral("\t•\t");
        AttributedString prefix(marker, markerFormat);
        prefix.setParagraphStyle(style);
        rendered.prepend(prefix);
        text.append(rendered);
    }
    appendSeparator(text, node, QStringLiteral("\n\n"));
    return text;
}

AttributedString MarkdownVisitor::visitItem(cmark_node *node) const
{
    AttributedString text = visitChildren(node);
    if (MarkdownDocument::typeName(node) == u"tasklist") {
        // A task's box is part of its text, so its state stays visible.
        const bool checked = cmark_gfm_extensions_get_tasklist_item_checked(node);
        text.prepend(AttributedString(checked ? QStringLiteral("☑ ") : QStringLiteral("☐ "), textFormat()));
    }
    appendSeparator(text, node, QStringLiteral("\n"));
    return text;
}

AttributedString MarkdownVisitor::visitNestedCodeBlock(cmark_node *node) const
{
    // Top-level code blocks become code cards; one inside a list item or a
    // quote stays in the text as monospaced lines, so its code is not lost.
    const QString code = MarkdownDocument::literal(node).trimmed();
    if (code.isEmpty())
        return {};
    AttributedString text(code, formatWith(SystemFonts::monospaced(m_baseFontSize - 1), m_textColor));
    QTextBlockFormat style;
    qreal indent = 0;
    if (cmark_node *list = nearestListAncestor(node))
        indent = listTabStops(list).second;
    indent += 12 * countAncestors(node, isBlockQuote);
    style.setLeftMargin(indent);
    text.setParagraphStyle(style);
    const bool inList = nearestListAncestor(node) != nullptr;
    appendSeparator(text, node, inList ? QStringLiteral("\n") : QStringLiteral("\n\n"));
    return text;
}

AttributedString MarkdownVisitor::visitLink(cmark_node *node) const
{
    AttributedString text = visitChildren(node);
    const std::optional<QUrl> url = clickableUrl(QString::fromUtf8(cmark_node_get_url(node)));
    const QColor blue = SystemColors::blueColor(m_dark);
    text.updateFormats([&](QTextCharFormat &format) {
        format.setForeground(blue);
        if (url) {
            format.setAnchor(true);
            format.setAnchorHref(url->toString(QUrl::FullyEncoded));
        }
    });
    return text;
}

AttributedString MarkdownVisitor::visitTable(cmark_node *node) const
{
    // Columns line up on tab stops: each cell starts (or, right or centre
    // aligned, ends or centres) at its column's stop; the header is bold.
    const int columns = cmark_gfm_extensions_get_table_columns(node);
    const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(node);
    QList<QList<AttributedString>> rows;
    for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
        const bool header = cmark_gfm_extensions_get_table_row_is_header(row);
        QList<AttributedString> cells;
        for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
            AttributedString rendered = visitChildren(cell);
            if (header) {
                rendered.updateFormats([](QTextCharFormat &format) {
                    if (hasFont(format))
                        format.setFontWeight(QFont::Bold);
                });
            }
            cells.append(rendered);
        }
        rows.append(cells);
    }

    QList<qreal> widths(columns, 0);
    for (const QList<AttributedString> &cells : std::as_const(rows)) {
        for (int column = 0; column < qMin(columns, int(cells.size())); ++column)
            widths[column] = qMax(widths[column], std::ceil(advance(cells[column])));
    }
    QList<QTextOption::Tab> tabs;
    QList<bool> tabbed(columns, false);
    qreal start = 0;
    for (int column = 0; column < columns; ++column) {
        const char alignment = alignments ? char(alignments[column]) : 0;
        if (alignment == 'r')
            tabs.append(QTextOption::Tab(start + widths[column], QTextOption::RightTab));
        else if (alignment == 'c')
            tabs.append(QTextOption::Tab(start + widths[column] / 2, QTextOption::CenterTab));
        else if (start > 0)
            tabs.append(QTextOption::Tab(start, QTextOption::LeftTab));
        tabbed[column] = alignment == 'r' || alignment == 'c' || start > 0;
        start += widths[column] + tableColumnGap;
    }
    QTextBlockFormat style;
    style.setTabPositions(tabs);

    const QTextCharFormat plain = textFormat();
    AttributedString text;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        AttributedString line;
        for (int column = 0; column < qMin(columns, int(rows[index].size())); ++column) {
            if (tabbed[column])
                line.append(QStringLiteral("\t"), plain);
            line.append(rows[index][column]);
        }
        if (line.isEmpty())
            line.append(QStringLiteral(" "), plain);
        line.setParagraphStyle(style);
        if (index + 1 < rows.size())
            line.append(QStringLiteral("\n"), plain);
        text.append(line);
    }
    appendSeparator(text, node, QStringLiteral("\n\n"));
    return text;
}
