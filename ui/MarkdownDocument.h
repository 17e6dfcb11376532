#pragma once

#include <QString>

struct cmark_node;

// A parsed GitHub-flavoured Markdown document (cmark-gfm with the table,
// strikethrough, autolink and task-list extensions). Raw HTML is never
// passed through: it parses as HTML nodes, which the renderer shows as
// nothing.
class MarkdownDocument
{
public:
    explicit MarkdownDocument(const QString &markdown);
    ~MarkdownDocument();
    MarkdownDocument(const MarkdownDocument &) = delete;
    MarkdownDocument &operator=(const MarkdownDocument &) = delete;

    cmark_node *root() const { return m_root; }

    // Helpers over the tree that the renderers share.
    static QString typeName(cmark_node *node);
    static QString literal(cmark_node *node);
    // The first word of a fenced block's info string; empty when absent.
    static QString codeLanguage(cmark_node *node);
    static bool isLast(cmark_node *node);
    static int childCount(cmark_node *node);

private:
    cmark_node *m_root = nullptr;
};
