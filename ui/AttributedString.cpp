/*
 * Holds styled text as runs and writes it into a QTextDocument. paragraphsOf splits the runs at
 * line breaks into paragraphs, and writeParagraphs makes one block of each. writeTo rebuilds the
 * whole document, while updateFrom keeps the paragraphs that the old and new text share at the
 * start and rewrites the rest. copyableText reads a written document back, restoring the whole
 * text of each elided span that a selection fully covers.
 */
#include "AttributedString.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <map>
#include <vector>

AttributedString::AttributedString(const QString &text, const QTextCharFormat &format)
{
    append(text, format);
}

QString AttributedString::string() const
{
    QString text;
    text.reserve(length());
    for (const Run &run : m_runs)
        text += run.text;
    return text;
}

qsizetype AttributedString::length() const
{
    qsizetype total = 0;
    for (const Run &run : m_runs)
        total += run.text.size();
    return total;
}

void AttributedString::append(const QString &text, const QTextCharFormat &format)
{
    if (text.isEmpty())
        return;
    // A plain run joins the previous one only when the formats match and that run sets no
    // paragraph style: appending "a" then "b" in one format leaves a single run "ab".
    if (!m_runs.isEmpty() && m_runs.last().format == format && !m_runs.last().paragraph) {
        m_runs.last().text += text;
        return;
    }
    m_runs.append(Run{text, format, std::nullopt});
}

void AttributedString::append(const QString &text, const QTextCharFormat &format, const QTextBlockFormat &paragraph)
{
    if (!text.isEmpty())
        m_runs.append(Run{text, format, paragraph});
}

void AttributedString::append(const AttributedString &other)
{
    for (const Run &run : other.m_runs) {
        // Styled runs are copied as they are; plain ones go through the merging append, so the
        // first of them may join this string's last run.
        if (run.paragraph)
            m_runs.append(run);
        else
            append(run.text, run.format);
    }
}

void AttributedString::prepend(const AttributedString &other)
{
    AttributedString joined = other;
    joined.append(*this);
    m_runs = std::move(joined.m_runs);
}

void AttributedString::updateFormats(const std::function<void(QTextCharFormat &)> &change)
{
    for (Run &run : m_runs)
        change(run.format);
}

void AttributedString::setParagraphStyle(const QTextBlockFormat &style)
{
    for (Run &run : m_runs)
        run.paragraph = style;
}

namespace {
// One block to write: its block style and the character format of an empty block come from the
// first run that gives it a character or a line break.
struct Paragraph
{
    QTextBlockFormat style;
    QTextCharFormat firstFormat;
    bool started = false;
    QList<std::pair<QString, QTextCharFormat>> pieces;

    void begin(const AttributedString::Run &run)
    {
        if (started)
            return;
        started = true;
        style = run.paragraph.value_or(QTextBlockFormat());
        firstFormat = run.format;
    }

    bool operator==(const Paragraph &other) const = default;
};

// The text split at "\n" into the paragraphs a document holds.
QList<Paragraph> paragraphsOf(const QList<AttributedString::Run> &runs)
{
    QList<Paragraph> paragraphs(1);
    for (const AttributedString::Run &run : runs) {
        qsizetype from = 0;
        // With <=, a run that ends in a line break comes round once more with from at its length;
        // that pass adds nothing and stops.
        while (from <= run.text.size()) {
            const qsizetype end = run.text.indexOf(QLatin1Char('\n'), from);
            const qsizetype to = end < 0 ? run.text.size() : end;
            // A paragraph holding only a line break still takes its style from that break's run.
            // Runs "a\n" and "b" give paragraphs "a" and "b", the second styled by run "b".
            if (to > from || end >= 0)
                paragraphs.last().begin(run);
            if (to > from)
                paragraphs.last().pieces.append({run.text.mid(from, to - from), run.format});
            if (end < 0)
                break;
            paragraphs.append(Paragraph());
            from = end + 1;
        }
    }
    // The empty line after a final line end has no character of its own; it
    // takes the format of the text before it, as a caret there would.
    if (!paragraphs.last().started && !runs.isEmpty())
        paragraphs.last().firstFormat = runs.last().format;
    return paragraphs;
}

// Writes the paragraphs from `first` on at the cursor, the first of them
// into the block the cursor is in when `intoCurrentBlock`.
void writeParagraphs(QTextCursor &cursor, const QList<Paragraph> &paragraphs, qsizetype first, bool intoCurrentBlock)
{
    for (qsizetype i = first; i < paragraphs.size(); ++i) {
        const Paragraph &paragraph = paragraphs[i];
        // The first paragraph restyles the block already there and every later one inserts a
        // block, so n paragraphs make n blocks, which the block count check in updateFrom relies
        // on.
        if (intoCurrentBlock) {
            cursor.setBlockFormat(paragraph.style);
            cursor.setBlockCharFormat(paragraph.firstFormat);
            intoCurrentBlock = false;
        } else {
            cursor.insertBlock(paragraph.style, paragraph.firstFormat);
        }
        for (const auto &[text, format] : paragraph.pieces)
            cursor.insertText(text, format);
    }
}
} // namespace

void AttributedString::writeTo(QTextDocument *document) const
{
    const QList<Paragraph> paragraphs = paragraphsOf(m_runs);
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    writeParagraphs(cursor, paragraphs, 0, true);
    cursor.endEditBlock();
}

void AttributedString::updateFrom(const AttributedString &previous, QTextDocument *document) const
{
    const QList<Paragraph> before = paragraphsOf(previous.m_runs);
    const QList<Paragraph> after = paragraphsOf(m_runs);
    qsizetype same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same])
        ++same;
    // With no shared leading paragraph, or a block count that does not match previous, the
    // document is not as writeTo left it, so it is rebuilt.
    if (same == 0 || document->blockCount() != before.size()) {
        writeTo(document);
        return;
    }
    if (same == before.size() && same == after.size())
        return;
    // Everything from the end of the last unchanged paragraph goes (the
    // line break after it too), then the rest is written after it.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    const QTextBlock kept = document->findBlockByNumber(int(same - 1));
    // This is the position just before the kept block's separator, so selecting to End removes
    // that separator and all later blocks. Previous "a\nb" and new "a\nc" give same 1, so "\nb"
    // goes and a block "c" follows.
    cursor.setPosition(kept.position() + kept.length() - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    writeParagraphs(cursor, after, same, false);
    cursor.endEditBlock();
}

QString AttributedString::copyableText(const QTextDocument &document, int start, int end)
{
    const QString shown = document.toPlainText();
    if (start > end)
        std::swap(start, end);
    start = qBound(0, start, int(shown.size()));
    end = qBound(start, end, int(shown.size()));

    struct Cut
    {
        int from = INT_MAX;
        int to = 0;
        QString whole;
    };
    std::map<int, Cut> cuts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(ElisionProperty))
                continue;
            // Fragments sharing an id widen one span from the first of them to the last; the last
            // fragment with ElidedTextProperty sets whole.
            Cut &cut = cuts[format.intProperty(ElisionProperty)];
            cut.from = qMin(cut.from, fragment.position());
            cut.to = qMax(cut.to, fragment.position() + fragment.length());
            if (format.hasProperty(ElidedTextProperty))
                cut.whole = format.stringProperty(ElidedTextProperty);
        }
    }
    std::vector<Cut> inside;
    for (auto &[id, cut] : cuts) {
        // A cut that is only partly selected keeps its shown characters.
        if (cut.from >= start && cut.to <= end)
            inside.push_back(std::move(cut));
    }
    // The map is ordered by id, not by position.
    std::sort(inside.begin(), inside.end(), [](const Cut &a, const Cut &b) { return a.from < b.from; });

    QString text;
    int at = start;
    // With shown "abXYcd" and a cut over 2..4 whose whole is "XYZW", selecting 0..6 gives
    // "abXYZWcd", while selecting 3..6 skips the cut and gives "Ycd".
    for (const Cut &cut : inside) {
        text += QStringView(shown).mid(at, cut.from - at);
        text += cut.whole;
        at = cut.to;
    }
    text += QStringView(shown).mid(at, end - at);
    return text;
}
