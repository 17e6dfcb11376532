#pragma once

#include "AntialiasingMode.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <memory>

class OffscreenRenderer;
class Scene;
class SceneNode;
class SceneRenderThread;
struct RenderFrame;

// A Qt Quick item that shows a scene through OpenGL (`SceneView` in QML,
// module Murrowvane.Scene). A timer at preferredFramesPerSecond advances the
// scene's animations (while playing) and copies the frame's state; when it
// differs from the picture on show, the view's own drawing thread draws it
// (only the part of the view inside its window, at the window's pixel
// scale) and the item shows the finished picture. The main thread never
// waits for drawing, and nothing is drawn while the frame stays the same or
// the view is hidden. Animation events are run afterwards on the main
// thread, queued.
//
// The scene and the point of view are set from C++ (they are not QML
// values). Several views may show different scenes side by side.
//
// Call SceneView::configureGraphics() before the application object is made:
// windows need an alpha channel, and Qt Quick draws with OpenGL as the view
// does.
class SceneView : public QQuickItem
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
    Q_PROPERTY(bool reducedDetail READ reducedDetail WRITE setReducedDetail NOTIFY reducedDetailChanged)

public:
    enum Antialiasing { None, Multisampling2X, Multisampling4X };
    Q_ENUM(Antialiasing)

    explicit SceneView(QQuickItem *parent = nullptr);
    ~SceneView() override;

    static void configureGraphics();

    // The machine's OpenGL renderer (GL_RENDERER), asked once per process;
    // empty without OpenGL. A software renderer (Mesa's llvmpipe and the
    // like) draws every pixel on the CPU, which callers may want to spare.
    static QString openGLRenderer();
    static bool isSoftwareRenderer(const QString &renderer);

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
    // Draws meshes without blend shapes with fewer triangles where that moves
    // no point by more than half a pixel: nearly the same picture for far
    // less work on a software renderer. Off by default.
    bool reducedDetail() const { return m_reducedDetail; }
    void setReducedDetail(bool on);

    // The view as it stands now, at its pixel size, premultiplied RGBA.
    QImage snapshot();
    // Frames drawn so far (for diagnostics and tests).
    int renderedFrameCount() const;
    // Copies the scene's state now (advancing animations while playing) and
    // has it drawn when it differs from the picture on show; the timer does
    // this at the frame rate.
    void refresh();
    // Whether the state copied last has been drawn: the picture on show is
    // that state.
    bool isFrameCurrent() const;
    // The part of the view inside its window (item coordinates) that the
    // view draws, and its size in pixels.
    QRectF visibleRect() const;
    QSize visiblePixelSize() const;

Q_SIGNALS:
    void sceneChanged();
    void pointOfViewChanged();
    void antialiasingModeChanged();
    void preferredFramesPerSecondChanged();
    void playingChanged();
    void viewAlphaChanged();
    void backgroundColorChanged();
    void allowsCameraControlChanged();
    void reducedDetailChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void updateTimer();
    bool isShown() const;
    void pictureFinished();
    glm::vec3 orbitCenter() const;

    std::shared_ptr<Scene> m_scene;
    std::shared_ptr<SceneNode> m_pointOfView;
    Antialiasing m_antialiasing = Multisampling4X;
    int m_framesPerSecond = 20;
    bool m_playing = true;
    QColor m_background = Qt::transparent;
    bool m_cameraControl = false;
    bool m_reducedDetail = false;
    QTimer m_timer;
    std::unique_ptr<SceneRenderThread> m_renderThread;
    std::shared_ptr<const RenderFrame> m_lastFrame; // handed to the thread last
    QSize m_lastPixelSize;
    int m_lastSamples = -1;
    std::uint64_t m_serial = 0;      // of the frame handed over last
    std::uint64_t m_shownSerial = 0; // of the frame drawn last
    QImage m_picture;            // the newest finished picture, for the scene graph
    QRectF m_pictureRect;        // where it goes, item coordinates
    bool m_pictureChanged = false;
    std::unique_ptr<OffscreenRenderer> m_snapshotRenderer;
    QPointF m_lastMouse;
    glm::vec3 m_orbitCenter{0.0f};
    QObject *m_fade = nullptr;
};
