/*
 * Hosts the avatar view at the container's own size, places the scene view at twice that size
 * around it, and turns mouse input into drags of the avatar window. setHostingController reparents
 * the hosted item, and setupScene then finds the scene view inside it. After that, every size
 * change resizes the hosted item and lays the scene view out again. A press records the pointer's
 * global position. Each move shifts the anchor model by the pointer's delta and moves the window
 * to the anchor's frame, and the release saves the position and ends the drag.
 */
#include "AvatarSceneContainer.h"

#include "AvatarOverlayCoordinator.h"
#include "DesktopGeometry.h"

#include "platform/Log.h"
#include "scene/SceneView.h"

#include <QMouseEvent>
#include <QQuickWindow>

AvatarSceneContainer::AvatarSceneContainer(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Only left presses reach the press, move and release handlers; hover events must be enabled
    // for hoverChanged to fire.
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
}

void AvatarSceneContainer::setHostingController(QQuickItem *item)
{
    m_hostingController = item;
    if (!item)
        return;
    item->setParentItem(this);
    // A zero position and the container's size make the hosted item cover exactly the container's
    // bounds.
    item->setPosition(QPointF());
    item->setSize(size());
}

void AvatarSceneContainer::setupScene()
{
    // Call this after setHostingController, because the lookup searches inside the hosted item.
    m_sceneView = AvatarOverlayCoordinator::findSceneView(m_hostingController);
    if (!m_sceneView) {
        Log::write(QStringLiteral("⚠️ SCNView not found in hosting controller"));
        return;
    }
    layoutSceneView();
    Log::write(QStringLiteral("🎨 AvatarSceneContainer setup complete"));
    Log::write(QStringLiteral("   Container frame: ") + DesktopGeometry::describe(QRectF(position(), size())));
    Log::write(QStringLiteral("   Container bounds: ") + DesktopGeometry::describe(QRectF(QPointF(), size())));
}

void AvatarSceneContainer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone changes nothing inside the container, so only a change of size re-lays the
    // children.
    if (newGeometry.size() == oldGeometry.size() || !m_hostingController)
        return;
    m_hostingController->setSize(size());
    Log::write(QStringLiteral("🎨 AvatarSceneContainer.layout hostingView.frame=")
               + DesktopGeometry::describe(QRectF(m_hostingController->position(), m_hostingController->size()))
               + QStringLiteral(" bounds=") + DesktopGeometry::describe(QRectF(QPointF(), size())));
    layoutSceneView();
}

// The scene view sits twice as large around the container. A scene view of
// the avatar view keeps itself there; this covers any other.
void AvatarSceneContainer::layoutSceneView()
{
    if (!m_sceneView || !m_sceneView->parentItem())
        return;
    const double w = width();
    const double h = height();
    // The corner (−w/2, −h/2) is given in container coordinates and mapped into the scene view's
    // parent, so the frame is correct whatever item the scene view hangs under. Example: a 100 ×
    // 200 container gives a 200 × 400 frame whose corner is 50 left of and 100 above the
    // container's origin.
    const QRectF frame(m_sceneView->parentItem()->mapFromItem(this, QPointF(-w / 2, -h / 2)), QSizeF(2 * w, 2 * h));
    m_sceneView->setPosition(frame.topLeft());
    m_sceneView->setSize(frame.size());
    Log::write(QStringLiteral("📐 SCNView layout:"));
    Log::write(QStringLiteral("   Container bounds: ") + DesktopGeometry::describe(QRectF(0, 0, w, h)));
    Log::write(QStringLiteral("   SCNView frame: ") + DesktopGeometry::describe(frame));
    Log::write(QStringLiteral("   Physical size: ") + DesktopGeometry::describe(QSizeF(2 * w, 2 * h)));
}

void AvatarSceneContainer::mousePressEvent(QMouseEvent *event)
{
    Log::write(QStringLiteral("🎯 HIT: point ") + DesktopGeometry::describe(event->position()) + QStringLiteral(" in bounds ")
               + DesktopGeometry::describe(QRectF(QPointF(), size())));
    // The reference is kept in screen coordinates because the window itself moves during the drag,
    // which would shift item-local positions under the pointer.
    m_lastGlobalPosition = event->globalPosition();
    // Reset on each press, so every drag emits dragStarted exactly once.
    m_hasTriggeredFloatingAnimation = false;
    Q_EMIT mouseDown();
    event->accept();
}

void AvatarSceneContainer::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF global = event->globalPosition();
    // The reference advances before the early return, so moves made without a window or anchor do
    // not pile up into one jump later.
    const QPointF delta = global - m_lastGlobalPosition;
    m_lastGlobalPosition = global;
    if (!window() || !m_anchorModel)
        return;
    // The QPointer copy lets the check below notice if handlers of setDragging or dragStarted
    // destroyed the anchor.
    const QPointer<AvatarAnchorModel> anchor = m_anchorModel;
    if (!anchor->isDragging())
        anchor->setDragging(true); // stops a running fall
    if (!m_hasTriggeredFloatingAnimation) {
        m_hasTriggeredFloatingAnimation = true;
        Q_EMIT dragStarted();
    }
    if (!anchor)
        return;
    // Qt's y grows downwards, the desktop's upwards.
    anchor->setPosition(anchor->position() + QPointF(delta.x(), -delta.y()));
    // The window follows the anchor's frame, converted from desktop to Qt window coordinates.
    window()->setGeometry(DesktopGeometry::toQtWindowFrame(anchor->windowFrame()));
    event->accept();
}

void AvatarSceneContainer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_anchorModel)
        return;
    // A press with no motion never set dragging, so a plain click neither saves the position nor
    // emits dragEnded.
    const bool wasDragging = m_anchorModel->isDragging();
    if (wasDragging && window())
        m_anchorModel->savePosition();
    if (!wasDragging)
        return;
    m_anchorModel->setDragging(false); // the fall starts, the window is laid out
    Q_EMIT dragEnded();
}

void AvatarSceneContainer::hoverEnterEvent(QHoverEvent *event)
{
    QQuickItem::hoverEnterEvent(event);
    Q_EMIT hoverChanged(true);
}

void AvatarSceneContainer::hoverLeaveEvent(QHoverEvent *event)
{
    QQuickItem::hoverLeaveEvent(event);
    Q_EMIT hoverChanged(false);
}
