#pragma once

#include "scene/SceneView.h"

#include <QMetaObject>
#include <QtQml/qqmlregistration.h>

// The desktop avatar's scene view. It makes itself twice as wide and twice
// as tall as its parent item, centred on it, so that an orthographic camera
// whose scale is the model's height shows the model exactly as tall as the
// parent (the avatar rectangle). It draws only the part of itself inside
// its window, at the window's pixel scale.
class AvatarSCNView : public SceneView
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit AvatarSCNView(QQuickItem *parent = nullptr);
    ~AvatarSCNView() override;

    // Follows the parent's size: frame (−w/2, −h/2, 2w, 2h) of the parent's
    // w × h; a parent without size leaves the frame as it is.
    void layout();

Q_SIGNALS:
    // At the end of every layout pass.
    void laidOut();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void followParent(QQuickItem *parent);
    void invalidateSurface(const QString &reason);
    double windowScale() const;

    QMetaObject::Connection m_parentWidth;
    QMetaObject::Connection m_parentHeight;
};
