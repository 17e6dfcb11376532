/*
 * Owns a cmark-gfm syntax tree built from a QString, and provides static helpers that read its
 * nodes. The constructor registers the core extensions once per process, attaches each of the four
 * listed extensions that can be found, and parses the UTF-8 text. It then frees the parser and
 * keeps only the root, which the destructor frees.
 */
#include "MarkdownDocument.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace {
constexpr const char *extensionNames[] = {"table", "strikethrough", "autolink", "tasklist"};
}

MarkdownDocument::MarkdownDocument(const QString &markdown)
{
    // A function-local static runs the registration exactly once, on the first construction, with
    // its initialisation made thread-safe by the language.
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    Q_UNUSED(registered);

    // CMARK_OPT_DEFAULT leaves raw HTML unrendered (no CMARK_OPT_UNSAFE):
    // message text comes from the backend.
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : extensionNames) {
        // An extension that cannot be found is skipped, and the document is parsed without it.
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray utf8 = markdown.toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    // The finished document tree belongs to this object and outlives the parser that built it.
    m_root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
}

MarkdownDocument::~MarkdownDocument()
{
    if (m_root)
        cmark_node_free(m_root);
}

bool MarkdownDocument::isType(cmark_node *node, const char *typeName)
{
    return qstrcmp(cmark_node_get_type_string(node), typeName) == 0;
}

QString MarkdownDocument::literal(cmark_node *node)
{
    return QString::fromUtf8(cmark_node_get_literal(node));
}

QString MarkdownDocument::plainText(cmark_node *node)
{
    QString text;
    cmark_iter *iter = cmark_iter_new(node);
    // Leaf nodes such as text come only as enter events, and containers add nothing of their own,
    // so the exit events are skipped.
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *current = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(current)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            text += literal(current);
            break;
        case CMARK_NODE_SOFTBREAK:
            text += QLatin1Char(' ');
            break;
        case CMARK_NODE_LINEBREAK:
            text += QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    // The iterator is freed before returning, because the caller receives only the collected text.
    cmark_iter_free(iter);
    return text;
}

QString MarkdownDocument::codeLanguage(cmark_node *node)
{
    const QString info = QString::fromUtf8(cmark_node_get_fence_info(node)).trimmed();
    // Example: an info string of " python title=x " trims to "python title=x", and the first
    // section, "python", is returned.
    return info.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

bool MarkdownDocument::isLast(cmark_node *node)
{
    return cmark_node_next(node) == nullptr;
}

int MarkdownDocument::childCount(cmark_node *node)
{
    int count = 0;
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        ++count;
    return count;
}
