/*
 * Sets up the overlay window's flags and X11 properties at construction and keeps its input shape
 * in step with the avatar's region. It warns once when no compositor is running to show its
 * transparency.
 */
#include "OverlayWindow.h"

#include "X11WindowSupport.h"

#include "platform/Log.h"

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
    // Skips the X11 call when the region is unchanged.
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
    warnWithoutCompositor();
}

void OverlayWindow::warnWithoutCompositor()
{
    // An undetermined answer counts as a compositor being present, so only a definite no is
    // logged; the flag keeps later shows quiet.
    if (m_warnedWithoutCompositor || X11WindowSupport::hasCompositingManager(*this).value_or(true))
        return;
    m_warnedWithoutCompositor = true;
    Log::write(QStringLiteral("⚠️ No compositing manager is running: the desktop avatar's see-through window shows as "
                              "a black box. Start a compositor (X11), or run the desktop with one."));
}
