#include "ControlsWindow.h"

#include "ControlsPanelGeometry.h"

#include "stage/DesktopGeometry.h"
#include "stage/X11WindowSupport.h"

#include <QMouseEvent>

ControlsWindow::ControlsWindow(QQmlEngine *engine)
    : QQuickView(engine, nullptr)
{
    setObjectName(QStringLiteral("controls-window"));
    setTitle(QStringLiteral("Avatar Controls"));
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    setColor(Qt::transparent);
    setResizeMode(QQuickView::SizeRootObjectToView);
    setOpacity(0.0);
    resize(int(ControlsPanelGeometry::width), int(ControlsPanelGeometry::maximumHeight));
    create(); // the X11 hints and the input shape need the native window
    X11WindowSupport::showOnAllWorkspaces(*this);
    applyInputRegion();
}

QRectF ControlsWindow::desktopFrame() const
{
    return DesktopGeometry::fromQt(QRectF(geometry()));
}

void ControlsWindow::place(const QRectF &frame)
{
    const QRect qtFrame = DesktopGeometry::toQtWindowFrame(frame);
    if (qtFrame == geometry())
        return;
    m_desiredY = frame.y();
    m_placing = true;
    setGeometry(qtFrame);
    m_placing = false;
    applyInputRegion();
}

void ControlsWindow::setPanelShown(bool shown)
{
    if (shown == m_isPanelShown)
        return;
    m_isPanelShown = shown;
    setOpacity(shown ? 1.0 : 0.0);
    applyInputRegion();
}

void ControlsWindow::orderFront()
{
    if (!isVisible())
        showNormal();
    raise();
}

void ControlsWindow::applyInputRegion()
{
    X11WindowSupport::setInputRegion(*this, m_isPanelShown ? QRect(QPoint(), size()) : QRect());
}

void ControlsWindow::resizeEvent(QResizeEvent *event)
{
    QQuickView::resizeEvent(event);
    if (m_placing)
        return;
    // Anything else that resizes the window (the window manager, the
    // content) keeps the bottom edge at the placed line.
    const QRectF current = desktopFrame();
    const QRectF pinned = ControlsPanelGeometry::pinned(current, m_desiredY);
    if (pinned != current)
        setPosition(DesktopGeometry::toQtWindowFrame(pinned).topLeft());
    applyInputRegion();
}

void ControlsWindow::mousePressEvent(QMouseEvent *event)
{
    // A click may start typing: the panel takes the keyboard (the avatar's
    // window never does).
    if (!isActive())
        requestActivate();
    QQuickView::mousePressEvent(event);
}

void ControlsWindow::showEvent(QShowEvent *event)
{
    QQuickView::showEvent(event);
    // Window managers read the hints at mapping; ask again once mapped.
    X11WindowSupport::showOnAllWorkspaces(*this);
    applyInputRegion();
}
