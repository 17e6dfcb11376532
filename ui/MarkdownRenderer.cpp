/*
 * Turns a message's Markdown into the list of blocks that the message view shows.
 * parseMarkdownContent picks the shared highlighter for the theme, parses the text and walks only
 * the top-level nodes. Code blocks become coloured code rows, thematic breaks become rules, and
 * every other node is rendered by the visitor into a text row, which is dropped when it comes out
 * empty. Ids are assigned last, over the finished list, so each id depends on the block's content
 * and on how many equal blocks came before it.
 */
#include "MarkdownRenderer.h"

#include "ui/CodeHighlighter.h"
#include "ui/MarkdownDocument.h"
#include "ui/MarkdownVisitor.h"

#include <QHash>
#include <QTextDocument>

#include <cmark-gfm.h>

QString MarkdownRenderer::codeTheme(bool dark)
{
    return dark ? QStringLiteral("atom-one-dark") : QStringLiteral("atom-one-light");
}

QList<ParserResult> MarkdownRenderer::parseMarkdownContent(const QString &content, qreal fontSize,
                                                           const QColor &textColor, bool dark)
{
    // This may be null when the theme cannot be loaded.
    const CodeHighlighter *highlighter = CodeHighlighter::shared(codeTheme(dark), fontSize);
    const MarkdownDocument document(content);
    const MarkdownVisitor visitor(fontSize, textColor, dark, highlighter);
    return splitMarkdownDocument(document, visitor);
}

QList<ParserResult> MarkdownRenderer::splitMarkdownDocument(const MarkdownDocument &document,
                                                            const MarkdownVisitor &visitor)
{
    QList<ParserResult> results;
    for (cmark_node *child = cmark_node_first_child(document.root()); child; child = cmark_node_next(child)) {
        switch (cmark_node_get_type(child)) {
        case CMARK_NODE_CODE_BLOCK: {
            // Surrounding whitespace, including the final newline of a fenced block, is removed
            // before the code is coloured and hashed for its id.
            const QString code = MarkdownDocument::literal(child).trimmed();
            const QString language = MarkdownDocument::codeLanguage(child);
            results.append(ParserResult::makeCodeBlock(
                language.isEmpty() ? std::nullopt : std::optional(language), code,
                CodeHighlighter::highlightCodeBlock(code, language, visitor.codeColorizer(),
                                                    visitor.baseFontSize())));
            break;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            results.append(ParserResult::makeHorizontalRule());
            break;
        default:
            // Nodes that render to nothing, such as raw HTML, produce no row at all.
            if (AttributedString text = visitor.visit(child); !text.isEmpty())
                results.append(ParserResult::makeText(std::move(text)));
            break;
        }
    }
    assignIds(results);
    return results;
}

QString MarkdownRenderer::parserResultID(const ParserResult &result)
{
    switch (result.kind) {
    case ParserResult::Kind::Text:
        return QStringLiteral("text-%1").arg(qint64(qHash(result.text.string())));
    case ParserResult::Kind::CodeBlock:
        return QStringLiteral("code-%1-%2")
            .arg(result.language.value_or(QStringLiteral("unknown")))
            .arg(qint64(qHash(result.code)));
    case ParserResult::Kind::HorizontalRule:
        return QStringLiteral("hr");
    }
    return {};
}

void MarkdownRenderer::assignIds(QList<ParserResult> &results)
{
    QHash<QString, int> seen;
    for (ParserResult &result : results) {
        const QString base = parserResultID(result);
        // seen[base] is zero the first time a base id appears, so numbering starts at 1 and counts
        // up for each repeat.
        result.id = base + QLatin1Char('#') + QString::number(++seen[base]);
    }
}

qreal MarkdownRenderer::measureTextHeight(qreal width, const AttributedString &text)
{
    QTextDocument document;
    // With no margin, the measured height is that of the text alone.
    document.setDocumentMargin(0);
    text.writeTo(&document);
    // The text wraps at this width, so the measured height includes every wrapped line.
    document.setTextWidth(width);
    return document.size().height();
}
