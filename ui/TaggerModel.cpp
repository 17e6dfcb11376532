/*
 * Keeps the tag list and the entry field's text, and enforces the editor's rules on both. Text
 * typed into the field goes through setNewTag, which cuts it to 64 graphemes and treats a comma as
 * a request to add; commit and addFromField add the field's text. Every addition passes
 * validationError, and a refusal goes to showError, which shows the message for errorDurationMs.
 * tagsChanged reports any change to the list, while tagsEdited reports only additions and removals
 * made here.
 */
#include "TaggerModel.h"

#include "platform/MediaTimer.h"

#include <QTextBoundaryFinder>
#include <QTimer>

TaggerModel::TaggerModel(QObject *parent)
    : QObject(parent)
{
}

void TaggerModel::setTags(const QStringList &tags)
{
    // Setting an equal list emits nothing, and this path never emits tagsEdited.
    if (tags == m_tags)
        return;
    m_tags = tags;
    Q_EMIT tagsChanged();
}

void TaggerModel::setNewTag(const QString &text)
{
    m_newTag = text;
    // For 70 graphemes the call recurses with the first 64, and the inner call then applies the
    // comma rule.
    if (graphemeCount(text) > maximumLength) {
        // The shortened text is a change of its own and runs the rules again.
        setNewTag(leftGraphemes(text, maximumLength));
        return;
    }
    if (text.contains(QLatin1Char(','))) {
        // Every comma is removed, so "a,b" becomes the candidate "ab"; if it is refused, the field
        // keeps it without the commas.
        QString candidate = text;
        candidate.remove(QLatin1Char(','));
        m_newTag = add(candidate) ? QString() : candidate;
    }
    // Always tell the field: it may show text that the rules just replaced.
    Q_EMIT newTagChanged();
}

void TaggerModel::writeField(const QString &text)
{
    m_newTag = text;
    Q_EMIT newTagChanged();
}

bool TaggerModel::commit()
{
    if (!add(m_newTag))
        return false;
    // After the field has finished its own handling of Return.
    QTimer::singleShot(0, this, [this] { writeField(QString()); });
    return true;
}

bool TaggerModel::addFromField()
{
    if (!add(m_newTag))
        return false;
    writeField(QString());
    return true;
}

void TaggerModel::removeTag(const QString &tag)
{
    QStringList remaining;
    // Entries are compared with sameTag, so every canonically equivalent entry is dropped; with no
    // match, nothing is emitted.
    for (const QString &entry : std::as_const(m_tags)) {
        if (!sameTag(entry, tag))
            remaining.append(entry);
    }
    if (remaining.size() == m_tags.size())
        return;
    setTags(remaining);
    Q_EMIT tagsEdited(m_tags);
}

bool TaggerModel::add(const QString &candidate)
{
    if (const std::optional<QString> error = validationError(candidate, m_tags)) {
        showError(*error);
        return false;
    }
    m_tags.append(normalized(candidate));
    Q_EMIT tagsChanged();
    Q_EMIT tagsEdited(m_tags);
    return true;
}

void TaggerModel::showError(const QString &message)
{
    if (message != m_errorString) {
        m_errorString = message;
        Q_EMIT errorStringChanged();
    }
    // While the message is shown, a new message replaces the text but does not extend the time.
    if (m_showingError)
        return; // the hide scheduled by the first refusal stands
    m_showingError = true;
    Q_EMIT showingErrorChanged();
    MediaTimer::singleShot(errorDurationMs / 1000.0, this, [this] {
        m_showingError = false;
        Q_EMIT showingErrorChanged();
    });
}

QString TaggerModel::normalized(const QString &text)
{
    return text.trimmed().toLower();
}

std::optional<QString> TaggerModel::validationError(const QString &candidate, const QStringList &tags)
{
    const QString tag = normalized(candidate);
    if (tag.isEmpty())
        return QStringLiteral("Tag can't be empty");
    // Emptiness is checked first, then the count limit, then duplicates.
    if (tags.size() >= maximumTags)
        return QStringLiteral("You can only add up to 10 tags");
    for (const QString &entry : tags) {
        if (sameTag(entry, tag))
            return QStringLiteral("Tag can't be a duplicate");
    }
    return std::nullopt;
}

bool TaggerModel::sameTag(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

qsizetype TaggerModel::graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Empty text yields 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString TaggerModel::leftGraphemes(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype index = 0; index < count; ++index) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}
