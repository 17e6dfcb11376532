#pragma once

#include "AntialiasingMode.h"

#include <QColor>
#include <QImage>
#include <QQuickFramebufferObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <glm/vec3.hpp>

#include <atomic>
#include <functional>
#include <memory>

class OffscreenRenderer;
class Scene;
class SceneNode;
struct RenderFrame;

// A Qt Quick item that shows a scene through OpenGL (`SceneView` in QML,
// module Murrowvane.Scene). A timer at preferredFramesPerSecond advances the
// scene's animations (while playing), copies the frame and asks for a
// repaint; the drawing itself may run on Qt Quick's render thread. Animation
// events are run afterwards on the main thread, queued.
//
// The scene and the point of view are set from C++ (they are not QML
// values). Several views may show different scenes side by side.
//
// Call SceneView::configureGraphics() before the application object is made:
// Qt Quick must render with OpenGL, and windows need an alpha channel.
class SceneView : public QQuickFramebufferObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Antialiasing antialiasingMode READ antialiasingMode WRITE setAntialiasingMode NOTIFY antialiasingModeChanged)
    Q_PROPERTY(int preferredFramesPerSecond READ preferredFramesPerSecond WRITE setPreferredFramesPerSecond NOTIFY preferredFramesPerSecondChanged)
    Q_PROPERTY(bool playing READ isPlaying WRITE setPlaying NOTIFY playingChanged)
    Q_PROPERTY(qreal viewAlpha READ viewAlpha WRITE setViewAlpha NOTIFY viewAlphaChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(bool allowsCameraControl READ allowsCameraControl WRITE setAllowsCameraControl NOTIFY allowsCameraControlChanged)
    Q_PROPERTY(bool hasScene READ hasScene NOTIFY sceneChanged)

public:
    enum Antialiasing { None, Multisampling2X, Multisampling4X };
    Q_ENUM(Antialiasing)

    explicit SceneView(QQuickItem *parent = nullptr);
    ~SceneView() override;

    static void configureGraphics();

    Renderer *createRenderer() const override;

    const std::shared_ptr<Scene> &scene() const { return m_scene; }
    void setScene(std::shared_ptr<Scene> scene);
    bool hasScene() const { return bool(m_scene); }
    // The node whose camera the view looks through; without one, the
    // scene's first camera, else a view of the whole scene from the front.
    const std::shared_ptr<SceneNode> &pointOfView() const { return m_pointOfView; }
    void setPointOfView(std::shared_ptr<SceneNode> node);

    Antialiasing antialiasingMode() const { return m_antialiasing; }
    void setAntialiasingMode(Antialiasing mode);
    AntialiasingMode antialiasing() const;
    int preferredFramesPerSecond() const { return m_framesPerSecond; }
    void setPreferredFramesPerSecond(int framesPerSecond);
    bool isPlaying() const { return m_playing; }
    void setPlaying(bool playing);
    // The view's opacity (the item's own), 0..1.
    qreal viewAlpha() const { return opacity(); }
    void setViewAlpha(qreal alpha);
    // Animates viewAlpha to `alpha` over `seconds`; `finished` runs at the
    // end unless the view is gone or another fade replaced this one.
    void fadeViewAlpha(qreal alpha, double seconds, std::function<void()> finished = {});
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &color);
    // Mouse orbit (left button), pan (right or middle) and zoom (wheel) of
    // the point of view.
    bool allowsCameraControl() const { return m_cameraControl; }
    void setAllowsCameraControl(bool on);

    // The view as it stands now, at its pixel size, premultiplied RGBA.
    QImage snapshot();
    // Frames drawn so far (for diagnostics and tests).
    int renderedFrameCount() const { return m_renderedFrames->load(); }

Q_SIGNALS:
    void sceneChanged();
    void pointOfViewChanged();
    void antialiasingModeChanged();
    void preferredFramesPerSecondChanged();
    void playingChanged();
    void viewAlphaChanged();
    void backgroundColorChanged();
    void allowsCameraControlChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    friend class SceneViewRenderer;

    void tick();
    void updateTimer();
    glm::vec3 orbitCenter() const;

    std::shared_ptr<Scene> m_scene;
    std::shared_ptr<SceneNode> m_pointOfView;
    Antialiasing m_antialiasing = Multisampling4X;
    int m_framesPerSecond = 20;
    bool m_playing = true;
    QColor m_background = Qt::transparent;
    bool m_cameraControl = false;
    QTimer m_timer;
    std::shared_ptr<RenderFrame> m_pendingFrame; // handed to the renderer at the next sync
    std::shared_ptr<std::atomic<int>> m_renderedFrames;
    std::unique_ptr<OffscreenRenderer> m_snapshotRenderer;
    QPointF m_lastMouse;
    glm::vec3 m_orbitCenter{0.0f};
    QObject *m_fade = nullptr;
};
