#include "MarkdownVisitor.h"

#include "ui/MarkdownDocument.h"
#include "ui/SystemColors.h"
#include "ui/SystemFonts.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {
const QString paragraphBreak = QStringLiteral("\n\n");
const QString lineBreak = QStringLiteral("\n");

QTextCharFormat formatWith(const QFont &font, const QColor &color = QColor())
{
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    if (color.isValid())
        format.setForeground(color);
    return format;
}

qreal advance(const AttributedString &text)
{
    qreal width = 0;
    for (const AttributedString::Run &run : text.runs())
        width += QFontMetricsF(run.format.font()).horizontalAdvance(run.text);
    return width;
}

// What emphasis, headings, links, strikethrough and table headers add to
// every run of text below them.
struct InlineStyle
{
    bool italic = false;
    bool bold = false;
    int headingSize = 0;
    bool link = false;
    QString href;
    bool strikeOut = false;

    QTextCharFormat apply(QTextCharFormat format, bool dark) const
    {
        if (italic)
            format.setFontItalic(true);
        if (bold || headingSize)
            format.setFontWeight(QFont::Bold);
        if (headingSize) {
            format.setProperty(QTextFormat::FontPixelSize, headingSize);
            format.clearProperty(QTextFormat::FontPointSize);
        }
        if (link) {
            format.setForeground(SystemColors::blueColor(dark));
            if (!href.isEmpty()) {
                format.setAnchor(true);
                format.setAnchorHref(href);
            }
        }
        if (strikeOut)
            format.setFontStrikeOut(true);
        return format;
    }
};

// A list being walked: how its items are marked, and the next number.
struct ListMarkers
{
    bool ordered = false;
    QTextBlockFormat paragraph;
    QTextCharFormat format;
    int next = 1;
};

// One node on the path from the walked node down to the current one.
struct Frame
{
    cmark_node *node = nullptr; // none for what stands above the walked node
    cmark_node_type type = CMARK_NODE_NONE;
    int quotes = 0; // block quotes among the node and its ancestors
    int lists = 0;  // lists among the node and its ancestors
    qreal listTextStart = 0; // where the text of the nearest of those lists starts
    int childIndent = 0; // spaces before each child: a quote's
    InlineStyle style;
    std::optional<ListMarkers> markers; // a list's own
    const QString *separator = nullptr; // appended after the node unless it is the last child
};
} // namespace

// Renders a node in one pass over its subtree, without recursion: deep
// nesting costs no stack, and the enclosing blocks are never walked or
// copied again per level.
class MarkdownVisitor::Walk
{
public:
    Walk(const MarkdownVisitor &visitor, AttributedString &out)
        : v(visitor)
        , m_out(out)
    {
    }

    // context stands for root's ancestors.
    void run(cmark_node *root, Frame context)
    {
        m_frames.push_back(std::move(context));
        cmark_node *node = root;
        for (;;) {
            cmark_node *child = enter(node) ? cmark_node_first_child(node) : nullptr;
            if (child) {
                node = child;
                continue;
            }
            for (;;) {
                leave();
                if (node == root) {
                    m_frames.pop_back();
                    return;
                }
                if (cmark_node *next = cmark_node_next(node)) {
                    node = next;
                    break;
                }
                node = cmark_node_parent(node);
            }
        }
    }

private:
    // Returns whether the node's children are still to be walked.
    bool enter(cmark_node *node)
    {
        Frame &parent = m_frames.back();
        Frame frame;
        frame.node = node;
        frame.type = cmark_node_get_type(node);
        frame.quotes = parent.quotes;
        frame.lists = parent.lists;
        frame.listTextStart = parent.listTextStart;
        frame.style = parent.style;

        // A list marks each item; a quote moves the start of each child in.
        // Quotes deeper than the drawn depth draw as if they were not there:
        // their children move in as far as the enclosing quote's would.
        const bool hiddenQuote = frame.type == CMARK_NODE_BLOCK_QUOTE && parent.quotes >= maxDrawnDepth;
        if (parent.markers) {
            ListMarkers &markers = *parent.markers;
            const QString marker = markers.ordered ? QStringLiteral("\t%1.\t").arg(markers.next) : QStringLiteral("\t•\t");
            ++markers.next;
            m_out.append(marker, markers.format, markers.paragraph);
        } else if (parent.childIndent > 0 && !hiddenQuote) {
            m_out.append(QString(parent.childIndent, QLatin1Char(' ')), v.m_indentFormat);
        }

        bool descend = true;
        switch (frame.type) {
        case CMARK_NODE_PARAGRAPH:
            frame.separator = frame.lists > 0 ? &lineBreak : &paragraphBreak;
            break;
        case CMARK_NODE_HEADING:
            frame.style.headingSize = 24 - 2 * qBound(1, cmark_node_get_heading_level(node), 6);
            frame.separator = &paragraphBreak;
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            frame.childIndent = hiddenQuote ? parent.childIndent : 4 * parent.quotes + 1;
            ++frame.quotes;
            frame.separator = &paragraphBreak;
            break;
        case CMARK_NODE_LIST: {
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            const auto [markerEnd, textStart] =
                v.listTabStops(frame.lists, ordered, ordered ? MarkdownDocument::childCount(node) : 0);
            ListMarkers markers;
            markers.ordered = ordered;
            markers.paragraph.setTabPositions({QTextOption::Tab(markerEnd, QTextOption::RightTab),
                                               QTextOption::Tab(textStart, QTextOption::LeftTab)});
            // Wrapped lines start where the text does; the first line starts
            // at the edge and reaches the text through the marker's tabs.
            markers.paragraph.setLeftMargin(textStart);
            markers.paragraph.setTextIndent(-textStart);
            markers.format = ordered ? formatWith(SystemFonts::monospacedDigit(v.m_baseFontSize), v.m_textColor)
                                     : v.m_textFormat;
            frame.markers = std::move(markers);
            ++frame.lists;
            frame.listTextStart = textStart;
            frame.separator = &paragraphBreak;
            break;
        }
        case CMARK_NODE_ITEM:
            if (MarkdownDocument::isType(node, "tasklist")) {
                // A task's box is part of its text, so its state stays visible.
                const bool checked = cmark_gfm_extensions_get_tasklist_item_checked(node);
                m_out.append(checked ? QStringLiteral("☑ ") : QStringLiteral("☐ "), v.m_textFormat);
            }
            frame.separator = &lineBreak;
            break;
        case CMARK_NODE_CODE_BLOCK:
            nestedCodeBlock(frame);
            break;
        case CMARK_NODE_TEXT:
            m_out.append(MarkdownDocument::literal(node), frame.style.apply(v.m_textFormat, v.m_dark));
            break;
        case CMARK_NODE_SOFTBREAK:
            m_out.append(QStringLiteral(" "), frame.style.apply(v.m_textFormat, v.m_dark));
            break;
        case CMARK_NODE_LINEBREAK:
            m_out.append(lineBreak, frame.style.apply(v.m_textFormat, v.m_dark));
            break;
        case CMARK_NODE_CODE:
            m_out.append(MarkdownDocument::literal(node), frame.style.apply(v.m_codeFormat, v.m_dark));
            break;
        case CMARK_NODE_EMPH:
            frame.style.italic = true;
            break;
        case CMARK_NODE_STRONG:
            frame.style.bold = true;
            break;
        case CMARK_NODE_LINK: {
            frame.style.link = true;
            const std::optional<QUrl> url = clickableUrl(QString::fromUtf8(cmark_node_get_url(node)));
            frame.style.href = url ? url->toString(QUrl::FullyEncoded) : QString();
            break;
        }
        default:
            // Images show their alternative text; HTML shows nothing; the
            // document and anything else is the plain run of its children.
            if (MarkdownDocument::isType(node, "strikethrough")) {
                frame.style.strikeOut = true;
            } else if (MarkdownDocument::isType(node, "table")) {
                table(frame);
                frame.separator = &paragraphBreak;
                descend = false;
            }
            break;
        }
        m_frames.push_back(std::move(frame));
        return descend;
    }

    void leave()
    {
        const Frame &frame = m_frames.back();
        if (frame.separator && cmark_node_parent(frame.node) && !MarkdownDocument::isLast(frame.node))
            m_out.append(*frame.separator, v.m_separatorFormat);
        m_frames.pop_back();
    }

    // Top-level code blocks become code cards; one inside a list item or a
    // quote stays in the text as monospaced lines, so its code is not lost.
    void nestedCodeBlock(Frame &frame)
    {
        const QString code = MarkdownDocument::literal(frame.node).trimmed();
        if (code.isEmpty())
            return;
        QTextBlockFormat style;
        style.setLeftMargin((frame.lists > 0 ? frame.listTextStart : 0) + 12 * qMin(frame.quotes, maxDrawnDepth));
        m_out.append(code, formatWith(SystemFonts::monospaced(v.m_baseFontSize - 1), v.m_textColor), style);
        frame.separator = frame.lists > 0 ? &lineBreak : &paragraphBreak;
    }

    // Columns line up on tab stops: each cell starts (or, right or centre
    // aligned, ends or centres) at its column's stop; the header is bold. A
    // row never wraps, which would put its cells under other columns: a
    // table wider than the view runs past its edge.
    void table(const Frame &frame)
    {
        cmark_node *node = frame.node;
        const int columns = cmark_gfm_extensions_get_table_columns(node);
        const int shownColumns = qMin(columns, maxTableColumns);
        const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(node);

        QList<QList<AttributedString>> rows;
        int bodyRows = 0;
        for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
            const bool header = cmark_gfm_extensions_get_table_row_is_header(row);
            if (!header && ++bodyRows > maxTableRows)
                continue;
            Frame cellContext = frame;
            cellContext.style.bold = header;
            QList<AttributedString> cells;
            int column = 0;
            for (cmark_node *cell = cmark_node_first_child(row); cell && column < shownColumns;
                 cell = cmark_node_next(cell), ++column) {
                AttributedString rendered;
                Walk(v, rendered).run(cell, cellContext);
                cells.append(withoutTabs(rendered));
            }
            rows.append(std::move(cells));
        }
        const int hiddenRows = qMax(0, bodyRows - maxTableRows);
        const int hiddenColumns = columns - shownColumns;

        QList<qreal> widths(shownColumns, 0);
        for (const QList<AttributedString> &cells : std::as_const(rows)) {
            for (qsizetype column = 0; column < cells.size(); ++column)
                widths[column] = qMax(widths[column], std::ceil(advance(cells[column])));
        }
        QList<QTextOption::Tab> tabs;
        QList<bool> tabbed(shownColumns, false);
        qreal start = 0;
        for (int column = 0; column < shownColumns; ++column) {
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
        style.setNonBreakableLines(true);

        const bool cut = hiddenRows > 0 || hiddenColumns > 0;
        const QTextCharFormat &plain = v.m_textFormat;
        AttributedString text;
        for (qsizetype index = 0; index < rows.size(); ++index) {
            AttributedString line;
            for (qsizetype column = 0; column < rows[index].size(); ++column) {
                if (tabbed[column])
                    line.append(QStringLiteral("\t"), plain);
                line.append(rows[index][column]);
            }
            if (line.isEmpty())
                line.append(QStringLiteral(" "), plain);
            line.setParagraphStyle(style);
            if (index + 1 < rows.size() || cut)
                line.append(lineBreak, plain);
            text.append(line);
        }
        if (!cut) {
            m_out.append(text);
            return;
        }

        QTextCharFormat noteFormat = plain;
        noteFormat.setFontItalic(true);
        noteFormat.setForeground(SystemColors::secondaryLabelColor(v.m_dark));
        noteFormat.setProperty(AttributedString::ElidedTextProperty, wholeTable(node));
        text.append(omittedNote(hiddenColumns, hiddenRows), noteFormat);
        const int id = ++m_cuts;
        text.updateFormats([id](QTextCharFormat &format) { format.setProperty(AttributedString::ElisionProperty, id); });
        m_out.append(text);
    }

    // A tab in a cell would move the rest of it to the next column's stop.
    static AttributedString withoutTabs(const AttributedString &cell)
    {
        AttributedString text;
        for (const AttributedString::Run &run : cell.runs()) {
            QString characters = run.text;
            characters.replace(QLatin1Char('\t'), QLatin1Char(' '));
            if (run.paragraph)
                text.append(characters, run.format, *run.paragraph);
            else
                text.append(characters, run.format);
        }
        return text;
    }

    // Every cell of a table as plain text, a row per line and a tab
    // between cells: what copying a cut table gives.
    static QString wholeTable(cmark_node *table)
    {
        QString text;
        for (cmark_node *row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
            if (row != cmark_node_first_child(table))
                text += QLatin1Char('\n');
            for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
                if (cell != cmark_node_first_child(row))
                    text += QLatin1Char('\t');
                text += MarkdownDocument::plainText(cell);
            }
        }
        return text;
    }

    static QString omittedNote(int columns, int rows)
    {
        QStringList parts;
        if (columns > 0)
            parts.append(columns == 1 ? QStringLiteral("1 more column") : QStringLiteral("%1 more columns").arg(columns));
        if (rows > 0)
            parts.append(rows == 1 ? QStringLiteral("1 more row") : QStringLiteral("%1 more rows").arg(rows));
        return parts.join(QStringLiteral(" and ")) + QStringLiteral(" not shown");
    }

    const MarkdownVisitor &v;
    AttributedString &m_out;
    std::vector<Frame> m_frames;
    int m_cuts = 0;
};

MarkdownVisitor::MarkdownVisitor(qreal baseFontSize, const QColor &textColor, bool dark,
                                 const CodeHighlighter *codeColorizer)
    : m_baseFontSize(baseFontSize)
    , m_newLineFontSize(baseFontSize * 0.3)
    , m_textColor(textColor.isValid() ? textColor : SystemColors::labelColor(dark))
    , m_dark(dark)
    , m_codeColorizer(codeColorizer)
    , m_textFormat(formatWith(SystemFonts::system(baseFontSize), m_textColor))
    , m_codeFormat(formatWith(SystemFonts::monospaced(baseFontSize - 1), SystemColors::pinkColor(dark)))
    , m_indentFormat(formatWith(SystemFonts::system(baseFontSize)))
    , m_separatorFormat(formatWith(SystemFonts::system(m_newLineFontSize)))
    , m_bulletWidth(QFontMetricsF(SystemFonts::system(baseFontSize)).horizontalAdvance(QStringLiteral("•")))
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

AttributedString MarkdownVisitor::visit(cmark_node *node) const
{
    // The node's place in the document: the quotes and lists around it.
    Frame context;
    cmark_node *nearestList = nullptr;
    for (cmark_node *up = cmark_node_parent(node); up; up = cmark_node_parent(up)) {
        const cmark_node_type type = cmark_node_get_type(up);
        if (type == CMARK_NODE_BLOCK_QUOTE)
            ++context.quotes;
        if (type == CMARK_NODE_LIST) {
            ++context.lists;
            if (!nearestList)
                nearestList = up;
        }
    }
    if (nearestList) {
        const bool ordered = cmark_node_get_list_type(nearestList) == CMARK_ORDERED_LIST;
        context.listTextStart =
            listTabStops(context.lists - 1, ordered, ordered ? MarkdownDocument::childCount(nearestList) : 0).second;
    }

    AttributedString text;
    Walk(*this, text).run(node, std::move(context));
    return text;
}

std::pair<qreal, qreal> MarkdownVisitor::listTabStops(int depth, bool ordered, int items) const
{
    const qreal markerWidth = ordered ? QFontMetricsF(SystemFonts::monospacedDigit(m_baseFontSize))
                                            .horizontalAdvance(QString::number(items) + QLatin1Char('.'))
                                      : m_bulletWidth;
    const qreal first = qMin(depth, maxDrawnDepth - 1) * 9 + 3 + std::ceil(markerWidth);
    return {first, first + 4};
}
