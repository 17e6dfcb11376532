#pragma once

#include "core/StoredAvatar.h"
#include "stage/FacialAnimationManager.h"

#include <QMetaType>
#include <QQuickItem>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class SceneView;

// A face as the editor's pieces hand it around; QML holds it as an opaque
// value. Whoever holds one keeps the face's manager alive.
using FaceHandle = std::shared_ptr<FacialAnimationManager>;
Q_DECLARE_METATYPE(FaceHandle)

// The emotion editor's 3D view: the chosen avatar's model, framed on its
// whole height and lit (by its own lights, else an ambient and a directional
// one), with a facial animation manager on its face. It reports each new
// manager on the next turn and the face's blend-shape names, sorted, half a
// second after a load; it never applies emotions itself. A model file is
// loaded once per address (a failed one too); one that cannot be read within
// 5.0 s, which blocks the main thread that long, shows a red sphere.
// Changes of one pass are applied together on the next turn.
class FacialAnimationEditorPreview : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A StoredAvatar, or null: without one no manager is made.
    Q_PROPERTY(QVariant avatar READ avatarValue WRITE setAvatarValue NOTIFY avatarChanged)
    // Empty: none; the scene shown stays.
    Q_PROPERTY(QUrl modelURL READ modelURL WRITE setModelURL NOTIFY modelURLChanged)
    // The FaceHandle the editor holds, passed back in (or null).
    Q_PROPERTY(QVariant facialAnimationManager READ facialAnimationManagerValue WRITE setFacialAnimationManagerValue
                   NOTIFY facialAnimationManagerChanged)

public:
    class Coordinator;

    explicit FacialAnimationEditorPreview(QQuickItem *parent = nullptr);
    ~FacialAnimationEditorPreview() override;

    QVariant avatarValue() const;
    void setAvatarValue(const QVariant &value);
    QUrl modelURL() const { return m_modelURL; }
    void setModelURL(const QUrl &url);
    QVariant facialAnimationManagerValue() const;
    void setFacialAnimationManagerValue(const QVariant &value);

    SceneView *sceneView() const { return m_sceneView; }
    Coordinator *coordinator() const { return m_coordinator.get(); }

    // Applies pending input changes now instead of on the next turn.
    void updateNow();

Q_SIGNALS:
    void avatarChanged();
    void modelURLChanged();
    void facialAnimationManagerChanged();

    // The face's morph-target names, sorted ascending.
    void blendShapesLoaded(const QStringList &names);
    // A FaceHandle.
    void managerCreated(const QVariant &manager);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void makeSceneView();
    void scheduleUpdate();

    std::optional<StoredAvatar> m_avatar;
    QUrl m_modelURL;
    FaceHandle m_facialAnimationManager;

    std::unique_ptr<Coordinator> m_coordinator;
    SceneView *m_sceneView = nullptr;
    bool m_updatePending = false;
};
