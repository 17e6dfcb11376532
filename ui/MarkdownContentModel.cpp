/*
 * Keeps the rendered blocks of one message as list rows and renders again on every property
 * change. A content change goes through a diff that keeps matching rows. Font size, text colour
 * and dark mode reset the whole model, because the styling of every block changes. While QML is
 * still setting the initial properties, between classBegin and componentComplete, rendering waits,
 * and componentComplete renders once with all of the values in place.
 */
#include "MarkdownContentModel.h"

#include "ui/MarkdownRenderer.h"
#include "ui/MarkdownVisitor.h"
#include "ui/SystemColors.h"

#include <QDesktopServices>

MarkdownContentModel::MarkdownContentModel(QObject *parent)
    : CountedListModel(parent)
    , m_dark(SystemColors::isDarkAppearance())
{
}

void MarkdownContentModel::setContent(const QString &content)
{
    if (content == m_content)
        return;
    m_content = content;
    render(false);
    Q_EMIT contentChanged();
}

void MarkdownContentModel::setFontSize(qreal size)
{
    // Zero and negative sizes are ignored, and the previous size stays in use.
    if (qFuzzyCompare(size, m_fontSize) || size <= 0)
        return;
    m_fontSize = size;
    render(true);
    Q_EMIT fontSizeChanged();
}

void MarkdownContentModel::setTextColor(const QColor &color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    render(true);
    Q_EMIT textColorChanged();
}

void MarkdownContentModel::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    render(true);
    Q_EMIT darkChanged();
}

void MarkdownContentModel::classBegin()
{
    // m_complete starts out true, so a model built from C++ renders at once; only QML creation
    // holds rendering back.
    m_complete = false;
}

void MarkdownContentModel::componentComplete()
{
    m_complete = true;
    render(true);
}

void MarkdownContentModel::render(bool restyled)
{
    if (!m_complete)
        return;
    QList<ParserResult> results = MarkdownRenderer::parseMarkdownContent(m_content, m_fontSize, m_textColor, m_dark);
    // The count before the update, so countChanged fires once, and only when the number of rows
    // really differs.
    const int before = count();

    // Restyling changes every row, so ids are not compared and the views rebuild everything.
    if (restyled) {
        beginResetModel();
        m_results = std::move(results);
        endResetModel();
    } else {
        // Rows keep their identity where the ids match at the start and at
        // the end; only the rows between are replaced.
        const qsizetype oldSize = m_results.size();
        const qsizetype newSize = results.size();
        qsizetype prefix = 0;
        // Example: old ids A B C D and new ids A B E F D give a prefix of 2 (A, B) and a suffix of
        // 1 (D), which leaves old C against new E and F in the middle.
        while (prefix < oldSize && prefix < newSize && m_results[prefix].id == results[prefix].id)
            ++prefix;
        qsizetype suffix = 0;
        // The bounds keep the suffix from overlapping the prefix in either list.
        while (suffix < oldSize - prefix && suffix < newSize - prefix
               && m_results[oldSize - 1 - suffix].id == results[newSize - 1 - suffix].id)
            ++suffix;

        QList<int> changed;
        for (qsizetype row = 0; row < prefix; ++row) {
            // Rows with matching ids can still differ in their other fields, so each kept row is
            // compared and reported only when it differs.
            if (!(m_results[row] == results[row]))
                changed.append(int(row));
        }
        for (qsizetype offset = 1; offset <= suffix; ++offset) {
            if (!(m_results[oldSize - offset] == results[newSize - offset]))
                changed.append(int(newSize - offset));
        }

        // Between them, a block that grew (the end of a streamed reply) is
        // the same row with new content: its view updates in place instead of
        // being built anew. Rows of another kind are replaced.
        qsizetype kept = prefix;
        // Pairs the middle rows by position while their kinds match. In the example, if C and E
        // are the same kind, row 2 is kept and updated, and only F is inserted at row 3.
        while (kept < oldSize - suffix && kept < newSize - suffix && m_results[kept].kind == results[kept].kind) {
            changed.append(int(kept));
            ++kept;
        }
        // Old middle rows that found no partner of the same kind are removed.
        if (oldSize - suffix > kept) {
            beginRemoveRows(QModelIndex(), int(kept), int(oldSize - suffix - 1));
            m_results.remove(kept, oldSize - suffix - kept);
            endRemoveRows();
        }
        if (newSize - suffix > kept) {
            beginInsertRows(QModelIndex(), int(kept), int(newSize - suffix - 1));
            // Default rows are inserted and then filled, all between beginInsertRows and
            // endInsertRows, so the views only ever see them complete.
            m_results.insert(kept, newSize - suffix - kept, ParserResult());
            for (qsizetype row = kept; row < newSize - suffix; ++row)
                m_results[row] = results[row];
            endInsertRows();
        }
        // Changed rows are written and announced last, once every row index already matches the
        // new list.
        for (int row : std::as_const(changed)) {
            m_results[row] = results[row];
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
    if (count() != before)
        Q_EMIT countChanged();
}

QVariant MarkdownContentModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end give an empty value instead of reading out of range.
    if (!index.isValid() || index.row() >= count())
        return {};
    const ParserResult &result = m_results[index.row()];
    switch (role) {
    case KindRole:
        return result.kindName();
    case BlockIdRole:
        return result.id;
    case AttributedTextRole:
        return QVariant::fromValue(result.text);
    case LanguageRole:
        // A block without a language gives QML an empty string.
        return result.language.value_or(QString());
    case CodeRole:
        return result.code;
    case AttributedCodeRole:
        return QVariant::fromValue(result.attributedCode);
    case IsDarkModeRole:
        // This is the model's mode, the same for every row, and not a value stored in each block.
        return m_dark;
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownContentModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {BlockIdRole, "blockId"},
        {AttributedTextRole, "attributedText"},
        {LanguageRole, "language"},
        {CodeRole, "code"},
        {AttributedCodeRole, "attributedCode"},
        {IsDarkModeRole, "isDarkMode"},
    };
}

bool MarkdownContentModel::openLink(const QString &link) const
{
    const std::optional<QUrl> url = MarkdownVisitor::clickableUrl(link);
    // A link that clickableUrl rejects returns false without opening anything; otherwise the
    // result is whatever QDesktopServices reports.
    return url && QDesktopServices::openUrl(*url);
}
