#include "OverlayWindow.h"

#include "X11WindowSupport.h"

OverlayWindow::OverlayWindow(QWindow *parent)
    : QQuickWindow(parent)
{
    setObjectName(QStringLiteral("desktop-avatar-window"));
    setTitle(QStringLiteral("Desktop Avatar"));
    setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
             | Qt::NoDropShadowWindowHint | Qt::Tool);
    setColor(Qt::transparent);
    create(); // the X11 hints and the input shape need the native window
    X11WindowSupport::showOnAllWorkspaces(*this);
}

void OverlayWindow::setInputRegion(const QRect &region)
{
    if (region == m_inputRegion)
        return;
    m_inputRegion = region;
    X11WindowSupport::setInputRegion(*this, region);
}

void OverlayWindow::showEvent(QShowEvent *event)
{
    QQuickWindow::showEvent(event);
    // Window managers read the hints at mapping; ask again once mapped.
    X11WindowSupport::showOnAllWorkspaces(*this);
}
