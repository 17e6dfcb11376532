#pragma once

#include "StatusMenuItem.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class HostedWindow;
class QMenu;
class QQmlEngine;
class QSystemTrayIcon;

// The application's status item: an icon with a tooltip and a menu in the
// system tray, or, where there is no tray, a small window with the same
// entries so the user still has a way in. Chosen entries come back as
// triggered(action). Main thread only.
class StatusItem : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application delegate")
    Q_PROPERTY(QString iconName READ iconName NOTIFY iconChanged)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY toolTipChanged)
    Q_PROPERTY(QVariantList items READ itemsValue NOTIFY itemsChanged)

public:
    enum class Presentation { tray, window, hidden };

    // `engine` makes the fallback window's view.
    StatusItem(QQmlEngine *engine, Presentation presentation, QObject *parent = nullptr);
    ~StatusItem() override;

    // The tray where the desktop has one, else the window.
    static Presentation systemPresentation();

    Presentation presentation() const { return m_presentation; }
    const QString &iconName() const { return m_iconName; }
    void setIconName(const QString &name);
    const QString &toolTip() const { return m_toolTip; }
    void setToolTip(const QString &toolTip);
    const QList<StatusMenuItem> &items() const { return m_items; }
    QVariantList itemsValue() const;
    // Updates the menu in place when only titles or enabled states differ,
    // so an open menu follows without closing.
    void setItems(const QList<StatusMenuItem> &items);

    // Brings the fallback window forward; nothing with a tray.
    void showWindow();
    HostedWindow *window() const;

    Q_INVOKABLE void trigger(const QString &action);

    // The picture of a status icon: the symbol in white on the brand blue,
    // so it reads on light and dark panels alike.
    static QIcon statusIcon(const QString &name);
    // A menu symbol in the given colour.
    static QIcon menuIcon(const QString &symbol, const QColor &color);

Q_SIGNALS:
    void iconChanged();
    void toolTipChanged();
    void itemsChanged();
    void triggered(const QString &action);

private:
    void rebuildMenu();
    bool sameStructure(const QList<StatusMenuItem> &items) const;

    Presentation m_presentation;
    QString m_iconName = QStringLiteral("MenuIcon");
    QString m_toolTip;
    QList<StatusMenuItem> m_items;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<HostedWindow> m_window;
};
