#pragma once

#include "AvatarAnchorModel.h"

#include <QPointer>
#include <QQuickItem>

#include "scene/SceneView.h"

// The avatar rectangle inside the overlay window. It holds the desktop avatar
// view (the "hosting controller") at its own size, lays the scene view out
// twice as large around itself, receives every mouse event over the avatar,
// reports hover, and drags the avatar: the anchor follows the pointer and the
// window follows the anchor.
class AvatarSceneContainer : public QQuickItem
{
    Q_OBJECT

public:
    explicit AvatarSceneContainer(QQuickItem *parent = nullptr);

    QQuickItem *hostingController() const { return m_hostingController; }
    // Takes the item as its only child, sized to its bounds.
    void setHostingController(QQuickItem *item);
    SceneView *sceneView() const { return m_sceneView; }
    AvatarAnchorModel *anchorModel() const { return m_anchorModel; }
    void setAnchorModel(AvatarAnchorModel *anchorModel) { m_anchorModel = anchorModel; }
    bool hasTriggeredFloatingAnimation() const { return m_hasTriggeredFloatingAnimation; }

    // Finds the scene view in the hosted view and lays it out; logs when
    // there is none.
    void setupScene();

Q_SIGNALS:
    // The pointer entered (true) or left (false) the avatar.
    void hoverChanged(bool hovering);
    // A press on the avatar (the controls panel comes to the front).
    void mouseDown();
    // The first motion of a press: the drag begins (the floating animation).
    void dragStarted();
    // The drag ended with the button's release (the window's click-through is
    // recomputed).
    void dragEnded();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    void layoutSceneView();

    QPointer<QQuickItem> m_hostingController;
    QPointer<SceneView> m_sceneView;
    QPointer<AvatarAnchorModel> m_anchorModel;
    bool m_hasTriggeredFloatingAnimation = false;
    QPointF m_lastGlobalPosition;
};
