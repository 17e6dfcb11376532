#pragma once

#include "ui/AttributedString.h"

#include <QString>

#include <optional>

// One block of a rendered message: styled text, a code block, or a rule.
struct ParserResult
{
    enum class Kind { Text, CodeBlock, HorizontalRule };

    Kind kind = Kind::Text;
    // Text: the rendered block; never empty.
    AttributedString text;
    // CodeBlock: the language as the block names it, the code trimmed at
    // both ends, and its coloured rendering.
    std::optional<QString> language;
    QString code;
    AttributedString attributedCode;
    // Unique within the message and the same for the same block whenever the
    // message is rendered again in this run of the application.
    QString id;

    static ParserResult makeText(AttributedString text);
    static ParserResult makeCodeBlock(std::optional<QString> language, QString code, AttributedString attributedCode);
    static ParserResult makeHorizontalRule();

    QString kindName() const;
    bool operator==(const ParserResult &other) const = default;
};
