#pragma once

#include "ui/AttributedString.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace srchilite {
class FormatterManager;
}

// Colours code with GNU source-highlight in one of our themes
// ("atom-one-dark", "atom-one-light"). One highlighter per theme and font
// size is shared by every message, and it remembers what it coloured: a
// streamed reply re-renders its code blocks on every chunk, and a block whose
// text has not changed is not coloured again.
class CodeHighlighter
{
public:
    // The shared highlighter; nullptr when the theme cannot be loaded.
    static const CodeHighlighter *shared(const QString &theme, qreal fontSize);

    ~CodeHighlighter();
    CodeHighlighter(const CodeHighlighter &) = delete;
    CodeHighlighter &operator=(const CodeHighlighter &) = delete;

    QString theme() const { return m_theme; }
    qreal fontSize() const { return m_fontSize; }
    QColor background() const { return m_background; }

    // Coloured code, or nothing when the language is unknown (or absent) or
    // the highlighter fails.
    std::optional<AttributedString> highlight(const QString &code, const QString &language) const;

    // The coloured code, falling back to plain monospaced text of fontSize.
    static AttributedString highlightCodeBlock(const QString &code, const QString &language,
                                               const CodeHighlighter *highlighter, qreal fontSize);

    // The source-highlight language file for a Markdown language name
    // ("c++" → "cpp.lang"); empty when there is none.
    static QString languageFile(const QString &language);

    // Colouring runs so far that were not answered from the cache (for tests).
    int coloursComputed() const { return m_computed; }
    void clearCache() const;

private:
    CodeHighlighter(const QString &theme, qreal fontSize);
    bool load();
    std::optional<AttributedString> colour(const QString &code, const QString &languageFile) const;

    QString m_theme;
    qreal m_fontSize;
    QColor m_background;
    std::unique_ptr<srchilite::FormatterManager> m_formatters;
    std::shared_ptr<AttributedString *> m_sink;

    mutable QHash<QString, std::optional<AttributedString>> m_cache;
    mutable QStringList m_cacheOrder;
    mutable int m_computed = 0;
};
