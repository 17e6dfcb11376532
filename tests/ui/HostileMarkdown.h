#pragma once

// Replies whose nesting or size once froze or broke the message view; the
// tests and bench/ui generate them from here.

#include <QString>

namespace HostileMarkdown {
// "> > > … x": depth quotes, one inside the other, around one word.
inline QString nestedQuotes(int depth)
{
    return QStringLiteral("> ").repeated(depth) + QStringLiteral("x");
}

// depth list items, each inside the one before: "- item (0)", "  - item (1)" …
inline QString nestedList(int depth)
{
    QString text;
    for (int level = 0; level < depth; ++level)
        text += QStringLiteral("  ").repeated(level) + QStringLiteral("- item (%1)\n").arg(level);
    return text;
}

inline QString tableCell(int row, int column)
{
    return QStringLiteral("r%1c%2").arg(row).arg(column);
}

// A header of "h0" … and rows of tableCell(row, column).
inline QString wideTable(int columns, int rows)
{
    QString text = QStringLiteral("|");
    for (int column = 0; column < columns; ++column)
        text += QStringLiteral(" h%1 |").arg(column);
    text += QStringLiteral("\n|") + QStringLiteral("---|").repeated(columns) + QLatin1Char('\n');
    for (int row = 0; row < rows; ++row) {
        text += QLatin1Char('|');
        for (int column = 0; column < columns; ++column)
            text += QLatin1Char(' ') + tableCell(row, column) + QStringLiteral(" |");
        text += QLatin1Char('\n');
    }
    return text;
}
// The heading "The top of a tall message" and `paragraphs` paragraphs of
// two lines each in the default bubble, numbered: 500 of them are taller
// than the 16,384 rows a graphics surface often holds at most.
inline QString tallMessage(int paragraphs)
{
    QString text = QStringLiteral("# The top of a tall message\n\n");
    for (int paragraph = 1; paragraph <= paragraphs; ++paragraph)
        text += QStringLiteral("Paragraph %1 of a long reply, which says enough to wrap onto a second line in the "
                               "message bubble.\n\n")
                    .arg(paragraph);
    return text;
}
} // namespace HostileMarkdown
