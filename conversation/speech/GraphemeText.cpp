/*
 * Maps a position counted in grapheme clusters to a code-unit offset by stepping a
 * QTextBoundaryFinder one boundary at a time, and slices text at that offset.
 */
#include "GraphemeText.h"

#include <QTextBoundaryFinder>

qsizetype GraphemeText::count(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    // Each boundary after the start closes one cluster: "e", a combining accent, then "x" has
    // boundaries at 2 and 3, giving 2.
    while (finder.toNextBoundary() != -1)
        ++characters;
    return characters;
}

qsizetype GraphemeText::offsetOf(const QString &text, qsizetype position)
{
    if (position <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype offset = 0;
    for (qsizetype i = 0; i < position; ++i) {
        offset = finder.toNextBoundary();
        // Asking past the last character clamps to the whole text.
        if (offset == -1)
            return text.size();
    }
    return offset;
}

QString GraphemeText::left(const QString &text, qsizetype count)
{
    return text.left(offsetOf(text, count));
}

QString GraphemeText::from(const QString &text, qsizetype position)
{
    return text.mid(offsetOf(text, position));
}
