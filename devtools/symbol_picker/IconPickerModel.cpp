/*
 * Holds the icon picker's state and the actions QML calls on it. Setters store a value and emit
 * its signal only on change. sectionsChanged is chained to the search text and the name list,
 * since the sections are derived from both. appear starts a background collection whose sorted
 * result arrives back on the main thread. select, choose, commit and dismiss write selectedIcon
 * and, except for select, end the showing by setting isPresented false.
 */
#include "IconPickerModel.h"

#include "SymbolNameCollector.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

IconPickerModel::IconPickerModel(QObject *parent)
    : QObject(parent)
{
    // The sections are computed on read, so any change to their inputs is relayed as
    // sectionsChanged.
    connect(this, &IconPickerModel::searchTextChanged, this, &IconPickerModel::sectionsChanged);
    connect(this, &IconPickerModel::allIconsChanged, this, &IconPickerModel::sectionsChanged);
}

void IconPickerModel::setSelectedIcon(const QString &name)
{
    if (name == m_selectedIcon)
        return;
    m_selectedIcon = name;
    Q_EMIT selectedIconChanged();
    // An owner's icon that arrives while nothing is previewed is shown.
    if (m_previewIcon.isEmpty())
        setPreviewIcon(name);
}

void IconPickerModel::setIsPresented(bool presented)
{
    if (presented == m_isPresented)
        return;
    m_isPresented = presented;
    Q_EMIT isPresentedChanged();
}

void IconPickerModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

void IconPickerModel::setPreviewIcon(const QString &name)
{
    if (name == m_previewIcon)
        return;
    m_previewIcon = name;
    Q_EMIT previewIconChanged();
}

// Matching ignores case on both sides: searching "Heart" keeps "heart.fill" and "suit.heart". The
// result keeps m_allIcons' order.
QStringList IconPickerModel::filteredIcons() const
{
    if (m_searchText.isEmpty())
        return m_allIcons;
    const QString needle = m_searchText.toLower();
    QStringList matches;
    for (const QString &name : m_allIcons) {
        if (name.toLower().contains(needle))
            matches.append(name);
    }
    return matches;
}

QList<IconPickerModel::Section> IconPickerModel::categorizedIcons() const
{
    // QMap keeps the sections in ascending order of their names.
    QMap<QString, QStringList> byCategory;
    // Each name is filed under exactly one section, decided by
    // SymbolNameCollector::symbolCategory.
    for (const QString &name : filteredIcons())
        byCategory[SymbolNameCollector::symbolCategory(name)].append(name);
    QList<Section> sections;
    for (auto it = byCategory.begin(); it != byCategory.end(); ++it) {
        QStringList icons = it.value();
        // The names are already sorted by finishLoading; sorting again keeps each section ordered
        // even if the list came from elsewhere.
        std::sort(icons.begin(), icons.end());
        sections.append({it.key(), icons});
    }
    return sections;
}

QVariantList IconPickerModel::categorizedIconsValue() const
{
    QVariantList sections;
    for (const Section &section : categorizedIcons()) {
        sections.append(QVariantMap{{QStringLiteral("category"), section.category},
                                    {QStringLiteral("icons"), section.icons}});
    }
    return sections;
}

void IconPickerModel::appear()
{
    // The preview is set to the owner's icon even when another name was previewed before, so each
    // showing starts from the current choice.
    loadSymbolNames();
    setPreviewIcon(m_selectedIcon);
}

void IconPickerModel::loadSymbolNames()
{
    // The result comes back to the main thread, where the guard is read.
    QThreadPool::globalInstance()->start([self = QPointer<IconPickerModel>(this)] {
        // This runs on a pool thread and touches no model state. The names are posted to the
        // application object's thread, and the QPointer is read only there.
        QStringList names = SymbolNameCollector::gatherSymbolNames();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, names = std::move(names)] {
                if (self)
                    self->finishLoading(names);
            },
            Qt::QueuedConnection);
    });
}

void IconPickerModel::finishLoading(const QStringList &names)
{
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // An unchanged list emits nothing, so a repeated load on a new showing does not rebuild the
    // sections.
    if (sorted != m_allIcons) {
        m_allIcons = sorted;
        Q_EMIT allIconsChanged();
    }
    // m_isLoading starts true and is never set back, so only the first load ever shows as loading.
    if (m_isLoading) {
        m_isLoading = false;
        Q_EMIT isLoadingChanged();
    }
}

void IconPickerModel::select(const QString &name)
{
    setSelectedIcon(name);
    setPreviewIcon(name);
}

void IconPickerModel::choose(const QString &name)
{
    setSelectedIcon(name);
    setIsPresented(false);
}

void IconPickerModel::commit()
{
    // With nothing previewed, the owner's current choice is left as it is.
    if (!m_previewIcon.isEmpty())
        setSelectedIcon(m_previewIcon);
    setIsPresented(false);
}

void IconPickerModel::dismiss()
{
    setIsPresented(false);
}
