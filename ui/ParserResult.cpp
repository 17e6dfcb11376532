/*
 * Each factory sets the kind and only the fields that kind uses, leaving the rest at their
 * defaults. None of them sets id, so it stays empty until a caller assigns it. kindName gives one
 * fixed name for each kind.
 */
#include "ParserResult.h"

ParserResult ParserResult::makeText(AttributedString text)
{
    ParserResult result;
    result.kind = Kind::Text;
    result.text = std::move(text);
    return result;
}

ParserResult ParserResult::makeCodeBlock(std::optional<QString> language, QString code,
                                         AttributedString attributedCode)
{
    ParserResult result;
    result.kind = Kind::CodeBlock;
    result.language = std::move(language);
    result.code = std::move(code);
    result.attributedCode = std::move(attributedCode);
    return result;
}

ParserResult ParserResult::makeHorizontalRule()
{
    ParserResult result;
    result.kind = Kind::HorizontalRule;
    return result;
}

QString ParserResult::kindName() const
{
    switch (kind) {
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::CodeBlock:
        return QStringLiteral("codeBlock");
    case Kind::HorizontalRule:
        return QStringLiteral("horizontalRule");
    }
    // Reached only by a value outside the three kinds, and then gives an empty string.
    return {};
}
