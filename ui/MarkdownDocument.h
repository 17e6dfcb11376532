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
    // Whether node is of a kind that an extension adds ("table", "strikethrough" ...).
    static bool isType(cmark_node *node, const char *typeName);
    static QString literal(cmark_node *node);
    // The characters of an inline node and everything below it, as the
    // visitor writes them, without styles.
    static QString plainText(cmark_node *node);
    // The first word of a fenced block's info string; empty when absent.
    static QString codeLanguage(cmark_node *node);
    static bool isLast(cmark_node *node);
    static int childCount(cmark_node *node);

private:
    cmark_node *m_root = nullptr;
};
