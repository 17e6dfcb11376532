#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The icon picker's state: the symbol names of the icon set, collected off
// the main thread each time the picker is shown, searched and grouped into
// sections; the name in the preview; and what the picker writes back to its
// owner: the chosen name (selectedIcon) and the end of its showing
// (isPresented false). Closing never restores an earlier choice.
class IconPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The owner's icon name: read for the highlight and the first preview,
    // written by a click, a double click and "Select".
    Q_PROPERTY(QString selectedIcon READ selectedIcon WRITE setSelectedIcon NOTIFY selectedIconChanged)
    // Only ever written false, which asks the owner to close the picker.
    Q_PROPERTY(bool isPresented READ isPresented WRITE setIsPresented NOTIFY isPresentedChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QStringList allIcons READ allIcons NOTIFY allIconsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString previewIcon READ previewIcon WRITE setPreviewIcon NOTIFY previewIconChanged)
    // The matching names by section: [{category, icons}], sections sorted by
    // name, names sorted within.
    Q_PROPERTY(QVariantList categorizedIcons READ categorizedIconsValue NOTIFY sectionsChanged)

public:
    struct Section
    {
        QString category;
        QStringList icons;
        bool operator==(const Section &) const = default;
    };

    explicit IconPickerModel(QObject *parent = nullptr);

    const QString &selectedIcon() const { return m_selectedIcon; }
    void setSelectedIcon(const QString &name);
    bool isPresented() const { return m_isPresented; }
    void setIsPresented(bool presented);
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    const QStringList &allIcons() const { return m_allIcons; }
    bool isLoading() const { return m_isLoading; }
    const QString &previewIcon() const { return m_previewIcon; }
    void setPreviewIcon(const QString &name);

    // The names that contain the search text, ignoring case, in list order.
    QStringList filteredIcons() const;
    QList<Section> categorizedIcons() const;

    // Coming on screen: a load starts and the owner's icon is previewed.
    Q_INVOKABLE void appear();
    // Starts one collection on a worker thread; its result replaces the
    // list and ends the loading.
    Q_INVOKABLE void loadSymbolNames();
    // A click on a tile: chosen and previewed.
    Q_INVOKABLE void select(const QString &name);
    // A double click on a tile: chosen, and the picker closes.
    Q_INVOKABLE void choose(const QString &name);
    // "Select": the preview is chosen (when there is one) and the picker closes.
    Q_INVOKABLE void commit();
    // "Cancel" and the close button.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void selectedIconChanged();
    void isPresentedChanged();
    void searchTextChanged();
    void allIconsChanged();
    void isLoadingChanged();
    void previewIconChanged();
    void sectionsChanged();

private:
    QVariantList categorizedIconsValue() const;
    void finishLoading(const QStringList &names);

    QString m_selectedIcon;
    bool m_isPresented = true;
    QString m_searchText;
    QStringList m_allIcons;
    bool m_isLoading = true;
    QString m_previewIcon;
};
