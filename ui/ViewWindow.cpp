/*
 * Configures the QML window, positions and raises it, and announces a close before the base class
 * handles it.
 */
#include "ViewWindow.h"

#include <QEvent>
#include <QScreen>

ViewWindow::ViewWindow(QQmlEngine *engine, const QString &title)
    : QQuickView(engine, nullptr)
{
    setTitle(title);
    setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
             | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setResizeMode(QQuickView::SizeRootObjectToView);
}

void ViewWindow::centerOnScreen()
{
    // With no screen the position is left as is; an 800×600 window whose available area is centred
    // at (960,540) lands at (560,240).
    if (const QScreen *target = screen())
        setPosition(target->availableGeometry().center() - QPoint(width(), height()) / 2);
}

void ViewWindow::bringForward()
{
    show();
    raise();
    requestActivate();
}

bool ViewWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Close)
        Q_EMIT willClose();
    return QQuickView::event(event);
}
