#pragma once

#include "ui/AttributedString.h"
#include "ui/ParserResult.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include <memory>

// Renders Markdown the way the message view does, in black at the given
// size, in the light appearance.
QList<ParserResult> renderMarkdown(const QString &markdown, qreal fontSize = 13);
// The text of the only block of a message (fails the test if there are more).
AttributedString renderSingleBlock(const QString &markdown, qreal fontSize = 13);

// The document that a text view shows for the text.
std::unique_ptr<QTextDocument> buildDocument(const AttributedString &text);
// The format of the first character of needle in the document.
QTextCharFormat formatOf(const QTextDocument &document, const QString &needle);
// The paragraph that holds needle.
QTextBlock blockOf(const QTextDocument &document, const QString &needle);
