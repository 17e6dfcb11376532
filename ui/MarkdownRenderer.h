#pragma once

#include "ui/ParserResult.h"

#include <QColor>
#include <QList>
#include <QString>

class MarkdownDocument;
class MarkdownVisitor;

// Parses a message and splits it into the blocks that the message view
// shows: text blocks rendered by MarkdownVisitor, coloured code blocks and
// horizontal rules, one per top-level block of the document.
class MarkdownRenderer
{
public:
    static QList<ParserResult> parseMarkdownContent(const QString &content, qreal fontSize,
                                                    const QColor &textColor, bool dark);
    static QList<ParserResult> splitMarkdownDocument(const MarkdownDocument &document,
                                                     const MarkdownVisitor &visitor);

    // The block's id before it is made unique: "text-<hash>",
    // "code-<language or unknown>-<hash>" or "hr".
    static QString parserResultID(const ParserResult &result);
    // Makes ids unique within a message: the n-th block with a given base id
    // gets "#n" appended ("text-123#1", "text-123#2", "hr#1").
    static void assignIds(QList<ParserResult> &results);

    static QString codeTheme(bool dark);
    // The height of text laid out at width, without insets.
    static qreal measureTextHeight(qreal width, const AttributedString &text);
};
