#pragma once

#include "PreviewReports.h"

#include "core/StoredAvatar.h"
#include "scene/SceneView.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>


// The animation tester's 3D viewport, also embedded by the dual tester and
// the lip-sync tester: one avatar model, lit by its own rig and framed by a
// camera fitted to its height, playing the players of one animation file on
// its "Armature" with 0.5 s blends, following the render-quality setting.
// It makes its scene view when built and brings it in line with its inputs
// after every change (changes of one pass are applied together). Reading a
// GLB file blocks the main thread for at most 5.0 s. The work between
// updates belongs to its Coordinator.
class AnimationTesterPreview : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A StoredAvatar, or null; carried for the owner.
    Q_PROPERTY(QVariant avatar READ avatarValue WRITE setAvatarValue NOTIFY avatarChanged)
    // Empty: none.
    Q_PROPERTY(QUrl modelURL READ modelURL WRITE setModelURL NOTIFY modelURLChanged)
    Q_PROPERTY(QUrl animationFileURL READ animationFileURL WRITE setAnimationFileURL NOTIFY animationFileURLChanged)
    // Empty: none.
    Q_PROPERTY(QString animationGroupId READ animationGroupId WRITE setAnimationGroupId NOTIFY animationGroupIdChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(float cameraDistanceMultiplier READ cameraDistanceMultiplier WRITE setCameraDistanceMultiplier NOTIFY
                   cameraDistanceMultiplierChanged)

public:
    class Coordinator;

    explicit AnimationTesterPreview(QQuickItem *parent = nullptr);
    ~AnimationTesterPreview() override;

    QVariant avatarValue() const;
    void setAvatarValue(const QVariant &value);
    QUrl modelURL() const { return m_modelURL; }
    void setModelURL(const QUrl &url);
    QUrl animationFileURL() const { return m_animationFileURL; }
    void setAnimationFileURL(const QUrl &url);
    QString animationGroupId() const { return m_animationGroupId; }
    void setAnimationGroupId(const QString &id);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    float cameraDistanceMultiplier() const { return m_cameraDistanceMultiplier; }
    void setCameraDistanceMultiplier(float multiplier);

    SceneView *sceneView() const { return m_sceneView; }
    Coordinator *coordinator() const { return m_coordinator.get(); }

    // Applies pending input changes now instead of on the next turn.
    void updateNow();

Q_SIGNALS:
    void avatarChanged();
    void modelURLChanged();
    void animationFileURLChanged();
    void animationGroupIdChanged();
    void backgroundColorChanged();
    void cameraDistanceMultiplierChanged();

    // Once, as the scene view is made, before any model is loaded.
    void viewReady(SceneView *view);
    // After every model load, on the next turn: a PreviewScene.
    void sceneLoaded(const QVariant &scene);
    // After every application that read its file, on the next turn: PreviewPlayers.
    void animationApplied(const QVariant &players);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void makeSceneView();
    void updateSceneView();
    void scheduleUpdate();

    std::optional<StoredAvatar> m_avatar;
    QUrl m_modelURL;
    QUrl m_animationFileURL;
    QString m_animationGroupId;
    QColor m_backgroundColor = Qt::transparent;
    float m_cameraDistanceMultiplier = 1.0f;

    std::unique_ptr<Coordinator> m_coordinator;
    SceneView *m_sceneView = nullptr;
    bool m_updatePending = false;
};
