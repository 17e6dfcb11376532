/*
 * Keeps the scene view centred on its parent item at twice the parent's width and height, and asks
 * for a new frame whenever its geometry, window or pixel ratio changes. followParent connects the
 * parent's width and height signals to layout, first dropping any earlier pair. itemChange calls
 * followParent again when the parent changes, so only the current parent drives the frame. Every
 * layout pass, and every window or scale change, ends in invalidateSurface, which logs and
 * schedules a repaint.
 */
#include "AvatarSCNView.h"

#include "DesktopGeometry.h"

#include "platform/Log.h"

#include <QQuickWindow>

AvatarSCNView::AvatarSCNView(QQuickItem *parent)
    : SceneView(parent)
{
    // The parent may be null here; followParent then only clears the two empty connections and
    // returns.
    followParent(parent);
}

AvatarSCNView::~AvatarSCNView()
{
    // Drops both parent connections explicitly; disconnecting a connection that was never made
    // does nothing.
    disconnect(m_parentWidth);
    disconnect(m_parentHeight);
}

void AvatarSCNView::followParent(QQuickItem *parent)
{
    // The old parent's connections go first, so a reparented view never lays itself out for two
    // parents.
    disconnect(m_parentWidth);
    disconnect(m_parentHeight);
    if (!parent)
        return;
    m_parentWidth = connect(parent, &QQuickItem::widthChanged, this, &AvatarSCNView::layout);
    m_parentHeight = connect(parent, &QQuickItem::heightChanged, this, &AvatarSCNView::layout);
    // Lays out at once, so the frame matches the new parent without waiting for its next size
    // change.
    layout();
}

void AvatarSCNView::layout()
{
    const QQuickItem *parent = parentItem();
    const QRectF frame(position(), size());
    if (parent && parent->width() > 0 && parent->height() > 0) {
        const double w = parent->width();
        const double h = parent->height();
        // Example: a 200 × 300 parent gives the target (−100, −150, 400, 600), which is centred on
        // the parent and twice its width and height.
        const QRectF target(-0.5 * w, -0.5 * h, 2 * w, 2 * h);
        // The frame is set only when it differs, so a repeated pass at the same size moves nothing
        // and writes only the final log line.
        if (frame != target) {
            setPosition(target.topLeft());
            setSize(target.size());
            Log::write(QStringLiteral("🧱 AvatarSCNView.layout adjustFrame from ") + DesktopGeometry::describe(frame)
                       + QStringLiteral(" to ") + DesktopGeometry::describe(target) + QStringLiteral(" superBounds=")
                       + DesktopGeometry::describe(QRectF(0, 0, w, h)));
        }
    }
    Log::write(QStringLiteral("🧱 AvatarSCNView.layout frame=") + DesktopGeometry::describe(QRectF(position(), size()))
               + QStringLiteral(" bounds=") + DesktopGeometry::describe(QRectF(QPointF(), size())));
    // Emitted on every pass, even when the parent has no size and the frame stayed as it was.
    Q_EMIT laidOut();
    invalidateSurface(QStringLiteral("layout"));
}

void AvatarSCNView::itemChange(ItemChange change, const ItemChangeData &value)
{
    // The base handler runs first, then the view reacts to the kind of change.
    SceneView::itemChange(change, value);
    if (change == ItemParentHasChanged) {
        // value.item is the new parent and may be null; the view then follows no parent at all.
        followParent(value.item);
    } else if (change == ItemSceneChange) {
        Log::write(QStringLiteral("🧱 AvatarSCNView.viewDidMoveToWindow window=")
                   + (value.window ? value.window->objectName() : QStringLiteral("nil")));
        invalidateSurface(QStringLiteral("movedToWindow"));
    } else if (change == ItemDevicePixelRatioHasChanged) {
        Log::write(QStringLiteral("🧱 AvatarSCNView.viewDidChangeBackingProperties scale=%1").arg(windowScale()));
        invalidateSurface(QStringLiteral("backing"));
    }
}

double AvatarSCNView::windowScale() const
{
    // 0.0 stands for "no window yet" and is only ever written to the logs.
    return window() ? window()->effectiveDevicePixelRatio() : 0.0;
}

// The view draws the part of itself inside its window at the window's pixel
// scale by itself; a new frame is all it needs.
void AvatarSCNView::invalidateSurface(const QString &reason)
{
    Log::write(QStringLiteral("🧱 AvatarSCNView.invalidateMetalLayer reason=") + reason + QStringLiteral(" bounds=")
               + DesktopGeometry::describe(QRectF(QPointF(), size())) + QStringLiteral(" windowScale=%1").arg(windowScale()));
    // update() only schedules a repaint, so several invalidations in one event-loop turn lead to a
    // single frame.
    update();
}
