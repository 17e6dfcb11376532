#pragma once

#include <QString>

// Text measured in characters as a reader sees them (grapheme clusters):
// "é" written with a combining accent, or an emoji with a skin tone, counts
// as one. Positions and counts here are in those characters.
class GraphemeText
{
public:
    static qsizetype count(const QString &text);
    // The first `count` characters (all of them when there are fewer).
    static QString left(const QString &text, qsizetype count);
    // From character `position` to the end (empty past the end).
    static QString from(const QString &text, qsizetype position);

private:
    // The code-unit offset where character number `position` starts, or
    // the text's length when it has no more characters.
    static qsizetype offsetOf(const QString &text, qsizetype position);
};
