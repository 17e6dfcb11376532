#pragma once

#include "AvatarOverlayCoordinator.h"

#include "core/RenderQualityMode.h"
#include "core/StoredAvatar.h"

#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AvatarSCNView;

// Shows one avatar's model in the desktop avatar view: makes the scene view
// when it is built, loads the model and reloads it (behind a short fade)
// whenever the avatar or its model file changes. The loading and the scene's
// set-up belong to its Coordinator. Made by DesktopAvatarView.qml.
class AvatarSceneView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A StoredAvatar, or null.
    Q_PROPERTY(QVariant avatar READ avatarValue WRITE setAvatarValue NOTIFY avatarChanged)
    Q_PROPERTY(QUrl modelURL READ modelURL WRITE setModelURL NOTIFY modelURLChanged)
    Q_PROPERTY(QString refreshTrigger READ refreshTrigger WRITE setRefreshTrigger NOTIFY refreshTriggerChanged)
    Q_PROPERTY(int minFrames READ minFrames WRITE setMinFrames NOTIFY minFramesChanged)
    // A RenderQualityMode or its raw value.
    Q_PROPERTY(QVariant renderQuality READ renderQualityValue WRITE setRenderQualityValue NOTIFY renderQualityChanged)
    Q_PROPERTY(AvatarOverlayCoordinator *coordinator READ coordinator WRITE setCoordinator NOTIFY coordinatorChanged)
    // Any change re-evaluates the view (the display settings' height).
    Q_PROPERTY(double displayHeight READ displayHeight WRITE setDisplayHeight NOTIFY displayHeightChanged)

public:
    class Coordinator;

    explicit AvatarSceneView(QQuickItem *parent = nullptr);
    ~AvatarSceneView() override;

    const std::optional<StoredAvatar> &avatar() const { return m_avatar; }
    QVariant avatarValue() const;
    void setAvatarValue(const QVariant &value);
    QUrl modelURL() const { return m_modelURL; }
    void setModelURL(const QUrl &url);
    QString refreshTrigger() const { return m_refreshTrigger; }
    void setRefreshTrigger(const QString &trigger);
    int minFrames() const { return m_minFrames; }
    void setMinFrames(int frames);
    RenderQualityMode renderQuality() const { return m_renderQuality; }
    QVariant renderQualityValue() const { return QVariant::fromValue(m_renderQuality); }
    void setRenderQualityValue(const QVariant &value);
    AvatarOverlayCoordinator *coordinator() const { return m_coordinator; }
    void setCoordinator(AvatarOverlayCoordinator *coordinator);
    double displayHeight() const { return m_displayHeight; }
    void setDisplayHeight(double height);

    AvatarSCNView *sceneView() const { return m_sceneView; }
    Coordinator *sceneCoordinator() const { return m_sceneCoordinator.get(); }

Q_SIGNALS:
    void avatarChanged();
    void modelURLChanged();
    void refreshTriggerChanged();
    void minFramesChanged();
    void renderQualityChanged();
    void coordinatorChanged();
    void displayHeightChanged();

protected:
    void componentComplete() override;

private:
    void makeSceneView();
    void updateSceneView();
    // Property changes of one re-evaluation arrive one by one; the view is
    // updated once after them.
    void scheduleUpdate();

    std::optional<StoredAvatar> m_avatar;
    QUrl m_modelURL;
    QString m_refreshTrigger;
    int m_minFrames = 20;
    RenderQualityMode m_renderQuality = RenderQualityMode::balanced;
    QPointer<AvatarOverlayCoordinator> m_coordinator;
    double m_displayHeight = 0.0;

    std::unique_ptr<Coordinator> m_sceneCoordinator;
    AvatarSCNView *m_sceneView = nullptr;
    bool m_updatePending = false;
};
