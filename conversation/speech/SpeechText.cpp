#include "SpeechText.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {
struct Fence
{
    QChar mark;
    qsizetype length;
};

qsizetype runLength(QStringView text, qsizetype from, QChar c)
{
    qsizetype length = 0;
    while (from + length < text.size() && text[from + length] == c)
        ++length;
    return length;
}

// Pictographs and the joiners, selectors and modifiers that build them:
// read aloud they become "grinning face" or "right arrow".
bool isPictograph(char32_t ucs)
{
    if (ucs == 0x200D || ucs == 0xFE0E || ucs == 0xFE0F || ucs == 0x20E3 || (ucs >= 0x1F3FB && ucs <= 0x1F3FF)
        || (ucs >= 0xE0020 && ucs <= 0xE007F))
        return true;
    return ucs >= 0x2000 && QChar::category(ucs) == QChar::Symbol_Other;
}

// Appends text character by character without the marks that are never
// spoken. Working per character keeps the result stable as text grows.
void appendSpoken(QString &out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t ucs = QChar::surrogateToUcs4(c, text[i + 1]);
            if (!isPictograph(ucs))
                out.append(text.mid(i, 2));
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case u'*':
        case u'`':
        case u'~':
        case u'[':
        case u']':
        case u'\\':
            break;
        case u'_':
        case u'|':
            out += u' ';
            break;
        default:
            if (!isPictograph(c.unicode()))
                out += c;
        }
    }
}

bool startsWithUrl(QStringView text)
{
    return text.startsWith(u"http://", Qt::CaseInsensitive) || text.startsWith(u"https://", Qt::CaseInsensitive)
           || text.startsWith(u"www.", Qt::CaseInsensitive);
}

QStringView withoutOpeners(QStringView token)
{
    while (!token.isEmpty() && QStringView(u"(<\"'").contains(token.front()))
        token = token.mid(1);
    return token;
}

// A word at the very end of a growing text whose reading its next
// characters could still change: a link in the making, a tag, a URL.
bool mayStillChange(QStringView token)
{
    if (token.contains(u"](") || token.endsWith(u']') || token.contains(u'<'))
        return true;
    const QStringView core = withoutOpeners(token);
    if (startsWithUrl(core))
        return true;
    for (const QStringView scheme : {QStringView(u"https://"), QStringView(u"www.")}) {
        if (scheme.startsWith(core, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// One whitespace-free word: link targets, tags and bare URLs removed.
QString spokenWord(QStringView token)
{
    QString word = token.toString();
    for (qsizetype at = word.indexOf(u"]("); at >= 0; at = word.indexOf(u"](", at)) {
        qsizetype end = at + 1;
        for (qsizetype depth = 0; end < word.size(); ++end) {
            if (word[end] == u'(') {
                ++depth;
            } else if (word[end] == u')' && --depth == 0) {
                ++end;
                break;
            }
        }
        word.remove(at, end - at);
    }
    static const QRegularExpression tag(QStringLiteral("</?[A-Za-z][^<>]*>"));
    word.remove(tag);

    // A bare URL keeps only the punctuation that ends the sentence around it.
    qsizetype tail = word.size();
    while (tail > 0 && QStringView(u")>.,;:!?\"'").contains(word[tail - 1]))
        --tail;
    if (startsWithUrl(withoutOpeners(QStringView(word).left(tail)))) {
        QString marks;
        for (const QChar c : QStringView(word).mid(tail)) {
            if (QStringView(u".,;:!?").contains(c))
                marks += c;
        }
        return marks;
    }
    return word;
}

// Appends the words of text that holds no code span. With `mayGrow`, the
// last word is held back while its next characters could change it; the
// answer is false then.
bool appendWords(QString &out, QStringView text, bool mayGrow)
{
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].isSpace()) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        const QStringView token = text.mid(i, end - i);
        if (end == text.size() && mayGrow && mayStillChange(token))
            return false;
        appendSpoken(out, spokenWord(token));
        i = end;
    }
    return true;
}

// Inline code is read only when it is a plain word or a few ("npm
// install"), never when it looks like code.
QString spokenCode(QStringView code)
{
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}\\p{N}][\\p{L}\\p{N} ._-]{0,39}$"));
    const QString trimmed = code.trimmed().toString();
    if (!plain.match(trimmed).hasMatch() || trimmed.count(u' ') > 3)
        return QString();
    QString out;
    appendSpoken(out, trimmed);
    return out;
}

// The inline part of a line: code spans, then words.
void appendInline(QString &out, QStringView text, bool mayGrow)
{
    qsizetype from = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'`') {
            ++i;
            continue;
        }
        const qsizetype run = runLength(text, i, u'`');
        qsizetype close = -1;
        for (qsizetype j = i + run; j < text.size();) {
            if (text[j] != u'`') {
                ++j;
                continue;
            }
            const qsizetype length = runLength(text, j, u'`');
            if (length == run) {
                close = j;
                break;
            }
            j += length;
        }
        if (close < 0) {
            if (mayGrow) {
                // The span may close later: wait for it.
                appendWords(out, text.mid(from, i - from), false);
                return;
            }
            i += run; // never closed: plain text
            continue;
        }
        appendWords(out, text.mid(from, i - from), false);
        out += spokenCode(text.mid(i + run, close - i - run));
        i = close + run;
        from = i;
    }
    appendWords(out, text.mid(from), mayGrow);
}

// Lines made only of these say nothing: rules, table separators, markers.
bool isMarkup(QChar c)
{
    return QStringView(u"-*_=|:+#> \t").contains(c);
}

// A block marker at the start of `text` ("## ", "- ", "12. "): its length
// without the space that must follow it, or 0.
qsizetype markerLength(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.front() == u'#') {
        const qsizetype run = runLength(text, 0, u'#');
        return run <= 6 ? run : 0;
    }
    if (QStringView(u"-*+").contains(text.front()))
        return 1;
    qsizetype digits = 0;
    while (digits < text.size() && text[digits].isDigit())
        ++digits;
    if (digits == 0 || digits > 9)
        return 0;
    if (digits == text.size())
        return digits; // "12" may still become "12. "
    return text[digits] == u'.' || text[digits] == u')' ? digits + 1 : 0;
}

void appendLine(QString &out, QStringView line, bool complete, std::optional<Fence> &fence)
{
    qsizetype indent = 0;
    while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t'))
        ++indent;
    const QStringView body = line.mid(indent);

    if (fence) {
        // Code is not read; a complete line of the same fence closes it.
        const qsizetype run = runLength(body, 0, fence->mark);
        if (complete && run >= fence->length && body.mid(run).trimmed().isEmpty())
            fence.reset();
        return;
    }
    if (!body.isEmpty() && (body.front() == u'`' || body.front() == u'~')) {
        const qsizetype run = runLength(body, 0, body.front());
        if (run >= 3) {
            if (complete)
                fence = Fence{body.front(), run};
            return;
        }
        if (!complete && run == body.size())
            return; // may still become a fence
    }
    if (std::all_of(body.begin(), body.end(), isMarkup))
        return;

    qsizetype at = 0;
    for (;;) {
        while (at < body.size() && body[at].isSpace())
            ++at;
        const QStringView rest = body.mid(at);
        if (rest.startsWith(u'>')) {
            ++at;
            continue;
        }
        const qsizetype marker = markerLength(rest);
        if (marker > 0 && marker < rest.size() && rest[marker].isSpace()) {
            at += marker + 1;
            continue;
        }
        if (!complete && marker == rest.size())
            return; // may still become a marker
        break;
    }
    appendInline(out, body.mid(at), !complete);
}
} // namespace

QString SpeechText::speakable(const QString &markdown, bool isComplete)
{
    QString out;
    out.reserve(markdown.size());
    std::optional<Fence> fence;
    qsizetype start = 0;
    for (;;) {
        qsizetype end = markdown.indexOf(u'\n', start);
        const bool last = end < 0;
        if (last)
            end = markdown.size();
        QStringView line = QStringView(markdown).mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        appendLine(out, line, !last || isComplete, fence);
        if (last)
            break;
        out += u'\n';
        start = end + 1;
    }
    return out;
}
