/*
 * Presents the status menu either as a QSystemTrayIcon with a QMenu or, where there is no tray, as
 * a HostedWindow whose QML view gets this object as its statusItem property; the hidden
 * presentation makes neither. The QMenu exists in every presentation. setItems fills it from the
 * StatusMenuItem list, either by changing the existing actions in place or by rebuilding them.
 * Menu actions, the Logout button and the QML view, through trigger, all end in the triggered
 * signal with the entry's action name. Icons are drawn at run time from SVG symbols of the icon
 * set.
 */
#include "StatusItem.h"

#include "HostedWindow.h"

#include "platform/AppIdentity.h"
#include "platform/Log.h"
#include "ui/IconSet.h"
#include "ui/SystemColors.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QSystemTrayIcon>
#include <QWidgetAction>

namespace {
QPixmap symbolPixmap(const QString &name, const QColor &color, int size, int inset = 0)
{
    // The SVG is drawn into a transparent square; if it cannot be loaded, the result is a fully
    // transparent pixmap.
    QImage glyph(size, size, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    QSvgRenderer svg(IconSet::path(name));
    if (svg.isValid()) {
        QPainter painter(&glyph);
        // The inset is a margin on every side: size 32 with inset 5 draws the symbol 22x22 at
        // (5,5).
        svg.render(&painter, QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
        // SourceIn paints the colour only where the symbol left alpha, turning the symbol a flat
        // colour with its own edges.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(glyph.rect(), color);
    }
    return QPixmap::fromImage(glyph);
}

// The Logout row: the user's name and a flat Logout button.
QWidgetAction *userRowAction(const StatusMenuItem &item, StatusItem *owner, QMenu *menu)
{
    // The action is parented to the menu, so clearing the menu deletes it along with its row
    // widget.
    auto *action = new QWidgetAction(menu);
    action->setText(QStringLiteral("Logout (%1)").arg(item.title));
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(15, 2, 15, 2);
    layout->setSpacing(8);
    auto *name = new QLabel(item.title);
    name->setObjectName(QStringLiteral("userName"));
    QFont font = name->font();
    font.setPixelSize(13);
    name->setFont(font);
    auto *button = new QPushButton(QStringLiteral("Logout"));
    button->setObjectName(QStringLiteral("logoutButton"));
    button->setFont(font);
    button->setFlat(true);
    button->setEnabled(item.enabled);
    layout->addWidget(name);
    layout->addStretch();
    layout->addWidget(button);
    row->setMinimumHeight(24);
    // A click on an embedded button does not close the menu by itself, so it is closed here before
    // logging out.
    QObject::connect(button, &QPushButton::clicked, owner, [owner, menu] {
        menu->close();
        owner->trigger(QStringLiteral("logout"));
    });
    // Activating the action itself, for example from the keyboard, logs out as well.
    QObject::connect(action, &QAction::triggered, owner, [owner] { owner->trigger(QStringLiteral("logout")); });
    action->setDefaultWidget(row);
    action->setEnabled(item.enabled);
    return action;
}
} // namespace

StatusItem::StatusItem(QQmlEngine *engine, Presentation presentation, QObject *parent)
    : QObject(parent)
    , m_presentation(presentation)
    , m_menu(std::make_unique<QMenu>())
{
    if (m_presentation == Presentation::tray) {
        // The tray shows the shared menu as its context menu.
        m_tray = std::make_unique<QSystemTrayIcon>();
        m_tray->setIcon(statusIcon(m_iconName));
        m_tray->setContextMenu(m_menu.get());
        // A left click shows the menu too, as a status item's does.
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                m_menu->popup(m_tray->geometry().isValid() ? m_tray->geometry().bottomLeft() : QCursor::pos());
        });
        m_tray->show();
    } else if (m_presentation == Presentation::window) {
        Log::write(QStringLiteral("⚠️ AppDelegate: No system tray available, showing the status menu in a window"));
        m_window = std::make_unique<HostedWindow>(engine, QStringLiteral("status-menu-window"),
                                                  AppIdentity::applicationName());
        m_window->setView(QUrl(QStringLiteral("qrc:/Murrowvane/Shell/StatusMenuWindow.qml")),
                          {{QStringLiteral("statusItem"), QVariant::fromValue(this)}});
        // The minimum is set before followContentSize, so the window follows the view but never
        // goes below 240x80.
        m_window->setMinimumSize(QSize(240, 80));
        m_window->followContentSize();
        m_window->setIcon(statusIcon(m_iconName));
    }
}

StatusItem::~StatusItem() = default;

StatusItem::Presentation StatusItem::systemPresentation()
{
    return QSystemTrayIcon::isSystemTrayAvailable() ? Presentation::tray : Presentation::window;
}

HostedWindow *StatusItem::window() const
{
    return m_window.get();
}

void StatusItem::showWindow()
{
    if (m_window) {
        m_window->growToFitContent();
        // Where a status menu would be: the top right corner.
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Only a hidden window is placed, so a window the user has moved keeps its place. With a
        // right edge of 1919 and a width of 260, x is 1635 and y is 24 below the top of the area.
        if (!m_window->isVisible() && screen) {
            const QRect area = screen->availableGeometry();
            m_window->setPosition(area.right() - m_window->width() - 24, area.top() + 24);
        }
        m_window->bringForward();
    }
}

void StatusItem::setIconName(const QString &name)
{
    if (m_iconName == name)
        return;
    m_iconName = name;
    if (m_tray)
        m_tray->setIcon(statusIcon(name));
    Q_EMIT iconChanged();
}

void StatusItem::setToolTip(const QString &toolTip)
{
    if (m_toolTip == toolTip)
        return;
    m_toolTip = toolTip;
    if (m_tray)
        m_tray->setToolTip(toolTip);
    Q_EMIT toolTipChanged();
}

QVariantList StatusItem::itemsValue() const
{
    QVariantList list;
    for (const StatusMenuItem &item : m_items)
        list << item.toVariantMap();
    return list;
}

bool StatusItem::sameStructure(const QList<StatusMenuItem> &items) const
{
    if (items.size() != m_items.size())
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].kind != m_items[i].kind || items[i].action != m_items[i].action)
            return false;
    }
    return true;
}

void StatusItem::setItems(const QList<StatusMenuItem> &items)
{
    if (items == m_items)
        return;
    // In-place updating needs the same kinds and actions in the same order and an already built
    // menu, so the first call always rebuilds.
    const bool inPlace = sameStructure(items) && !m_menu->actions().isEmpty();
    m_items = items;
    if (inPlace) {
        const QList<QAction *> actions = m_menu->actions();
        // Actions and items line up by index because rebuildMenu adds exactly one action per item,
        // separators included.
        for (qsizetype i = 0; i < items.size() && i < actions.size(); ++i) {
            actions[i]->setEnabled(items[i].enabled);
            if (auto *row = qobject_cast<QWidgetAction *>(actions[i])) {
                if (auto *button = row->defaultWidget()->findChild<QPushButton *>(QStringLiteral("logoutButton")))
                    button->setEnabled(items[i].enabled);
                if (auto *name = row->defaultWidget()->findChild<QLabel *>(QStringLiteral("userName")))
                    name->setText(items[i].title);
            } else if (items[i].kind == StatusMenuItem::command) {
                actions[i]->setText(items[i].title);
            }
        }
    } else {
        rebuildMenu();
    }
    Q_EMIT itemsChanged();
}

void StatusItem::rebuildMenu()
{
    m_menu->clear();
    // The symbols take the palette's text colour at build time, so they match the menu's theme.
    const QColor symbolColor = m_menu->palette().color(QPalette::Text);
    for (const StatusMenuItem &item : std::as_const(m_items)) {
        switch (item.kind) {
        case StatusMenuItem::separator:
            m_menu->addSeparator();
            break;
        case StatusMenuItem::userRow:
            m_menu->addAction(userRowAction(item, this, m_menu.get()));
            break;
        case StatusMenuItem::command: {
            QAction *action = m_menu->addAction(item.title);
            if (!item.symbol.isEmpty()) {
                action->setIcon(menuIcon(item.symbol, symbolColor));
                action->setIconVisibleInMenu(true);
            }
            if (!item.keyEquivalent.isEmpty())
                action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + item.keyEquivalent.toUpper()));
            action->setEnabled(item.enabled);
            // The action name is captured by value, so the connection keeps working after m_items
            // is replaced.
            connect(action, &QAction::triggered, this, [this, name = item.action] { trigger(name); });
            break;
        }
        }
    }
}

void StatusItem::trigger(const QString &action)
{
    Q_EMIT triggered(action);
}

QIcon StatusItem::statusIcon(const QString &name)
{
    QIcon icon;
    // Several sizes are added so the tray or window can pick the nearest one to its own size.
    for (int size : {16, 22, 24, 32, 44, 64}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::blueColor(false));
        // The 0.5 offset puts the antialiased edge on pixel centres. At size 22 the rect is 21x21,
        // the corner radius 5.72 and the symbol inset qRound(3.52), which is 4.
        painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size * 0.26, size * 0.26);
        painter.drawPixmap(0, 0, symbolPixmap(name, Qt::white, size, qRound(size * 0.16)));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon StatusItem::menuIcon(const QString &symbol, const QColor &color)
{
    QIcon icon;
    for (int size : {16, 32})
        icon.addPixmap(symbolPixmap(symbol, color, size));
    return icon;
}
