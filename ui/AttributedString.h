#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <functional>
#include <optional>

class QTextDocument;

// Styled text as a list of runs, each with its character format and an
// optional paragraph style. Renderers compose these freely (append, insert
// at the front, restyle every run); only at the end is the text written into
// a QTextDocument, where a paragraph takes the style of its first character.
class AttributedString
{
public:
    struct Run
    {
        QString text;
        QTextCharFormat format;
        std::optional<QTextBlockFormat> paragraph;

        bool operator==(const Run &other) const = default;
    };

    AttributedString() = default;
    AttributedString(const QString &text, const QTextCharFormat &format);

    const QList<Run> &runs() const { return m_runs; }
    QString string() const;
    qsizetype length() const;
    bool isEmpty() const { return m_runs.isEmpty(); }

    void append(const QString &text, const QTextCharFormat &format);
    // A run that sets the style of the paragraph it starts.
    void append(const QString &text, const QTextCharFormat &format, const QTextBlockFormat &paragraph);
    void append(const AttributedString &other);
    void prepend(const AttributedString &other);

    // Calls change for the format of every run (to add a trait, a colour, a link).
    void updateFormats(const std::function<void(QTextCharFormat &)> &change);
    void setParagraphStyle(const QTextBlockFormat &style);

    // Replaces the contents of document with this text; paragraphs split at
    // "\n" and take the paragraph style and format of their first character.
    void writeTo(QTextDocument *document) const;
    // The same for a document that holds `previous` (as writeTo left it):
    // the paragraphs both share at the start stay as they are, so that only
    // the rest is laid out again (a streamed reply grows at its end).
    void updateFrom(const AttributedString &previous, QTextDocument *document) const;

    bool operator==(const AttributedString &other) const = default;

    // Text shown in part (a table cut to its first rows and columns) marks
    // every run it shows with ElisionProperty, one id per cut, and one of
    // those runs carries the whole text in ElidedTextProperty.
    static constexpr int ElisionProperty = QTextFormat::UserProperty + 1;
    static constexpr int ElidedTextProperty = QTextFormat::UserProperty + 2;

    // What copying the characters start..end of a document written by
    // writeTo yields: the text shown, except that a cut whose shown part lies
    // wholly inside the range copies whole.
    static QString copyableText(const QTextDocument &document, int start, int end);

private:
    QList<Run> m_runs;
};

Q_DECLARE_METATYPE(AttributedString)
