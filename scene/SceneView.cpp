/*
 * Shows a Scene in a Qt Quick item. A precise timer, and every property change that alters the
 * picture, calls refresh. refresh advances the animations, queues their event callbacks, builds a
 * RenderFrame for the part of the item inside the window and hands it to a render thread, unless
 * it matches the frame last submitted. The thread's completion comes back through a queued call to
 * pictureFinished, which takes the image and asks for an update, and updatePaintNode uploads it as
 * a texture. Mouse and wheel input orbit, pan and zoom the point-of-view node, and snapshot
 * renders offscreen on request.
 */
#include "SceneView.h"

#include "Camera.h"
#include "OffscreenRenderer.h"
#include "Scene.h"
#include "SceneNode.h"
#include "private/FrameBuilder.h"
#include "private/SceneRenderThread.h"
#include "private/SurfaceFormat.h"

#include "platform/Log.h"
#include "platform/MediaClock.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPropertyAnimation>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

SceneView::SceneView(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SceneView::refresh);
    // With no scene or window yet, this sets the interval and leaves the timer stopped.
    updateTimer();
}

SceneView::~SceneView() = default; // the drawing thread stops with its frame in hand

void SceneView::configureGraphics()
{
    // Qt reads both settings when windows and contexts are created, so they take effect only if
    // set before that.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QSurfaceFormat::setDefaultFormat(SurfaceFormat::scene());
}

QString SceneView::openGLRenderer()
{
    // A function-local static runs the probe once per process. A failed context gives an empty
    // name, which is cached as well.
    static const QString renderer = [] {
        QOffscreenSurface surface;
        surface.setFormat(SurfaceFormat::scene());
        surface.create();
        QOpenGLContext context;
        context.setFormat(SurfaceFormat::scene());
        if (!context.create() || !context.makeCurrent(&surface))
            return QString();
        const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
        const QString text = name ? QString::fromLatin1(name) : QString();
        context.doneCurrent();
        if (isSoftwareRenderer(text))
            Log::write(QStringLiteral("🧱 OpenGL renderer \"%1\" draws in software, on the CPU").arg(text));
        return text;
    }();
    return renderer;
}

bool SceneView::isSoftwareRenderer(const QString &renderer)
{
    // Matches case-insensitively on known substrings, so any name that contains one of them
    // counts.
    const QString name = renderer.toLower();
    for (const char *software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"}) {
        if (name.contains(QLatin1String(software)))
            return true;
    }
    return false;
}

void SceneView::setScene(std::shared_ptr<Scene> scene)
{
    if (scene == m_scene)
        return;
    m_scene = std::move(scene);
    updateTimer();
    // Also starts or stops the timer, which runs only while there is a scene.
    refresh(); // shows the new scene (or clears the view) without waiting for the timer
    Q_EMIT sceneChanged();
}

void SceneView::setPointOfView(std::shared_ptr<SceneNode> node)
{
    if (node == m_pointOfView)
        return;
    m_pointOfView = std::move(node);
    refresh();
    Q_EMIT pointOfViewChanged();
}

void SceneView::setAntialiasingMode(Antialiasing mode)
{
    if (mode == m_antialiasing)
        return;
    m_antialiasing = mode;
    refresh();
    Q_EMIT antialiasingModeChanged();
}

// refresh casts this value to int and uses it as the sample count.
AntialiasingMode SceneView::antialiasing() const
{
    switch (m_antialiasing) {
    case Multisampling2X:
        return AntialiasingMode::multisampling2X;
    case Multisampling4X:
        return AntialiasingMode::multisampling4X;
    case None:
        break;
    }
    return AntialiasingMode::none;
}

void SceneView::setPreferredFramesPerSecond(int framesPerSecond)
{
    // Out-of-range rates are clamped: 0 becomes 1 and 500 becomes 240.
    framesPerSecond = std::clamp(framesPerSecond, 1, 240);
    if (framesPerSecond == m_framesPerSecond)
        return;
    m_framesPerSecond = framesPerSecond;
    updateTimer();
    Q_EMIT preferredFramesPerSecondChanged();
}

void SceneView::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged();
}

void SceneView::setViewAlpha(qreal alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    // The alpha is the item's opacity, so the fade below animates it through this property.
    if (qFuzzyCompare(alpha, opacity()))
        return;
    setOpacity(alpha);
    Q_EMIT viewAlphaChanged();
}

void SceneView::fadeViewAlpha(qreal alpha, double seconds, std::function<void()> finished)
{
    delete m_fade; // a new fade replaces the running one, which then never finishes
    auto *animation = new QPropertyAnimation(this, "viewAlpha", this);
    m_fade = animation;
    // Seconds become whole milliseconds, and a negative length becomes 0.
    animation->setDuration(std::max(0, int(std::lround(seconds * 1000.0))));
    animation->setStartValue(viewAlpha());
    animation->setEndValue(std::clamp(alpha, 0.0, 1.0));
    connect(animation, &QPropertyAnimation::finished, this, [this, animation, finished = std::move(finished)] {
        // A newer fade may have replaced m_fade in the meantime. Only the current one clears it.
        // deleteLater is used because this runs inside the animation's own signal.
        if (m_fade == animation)
            m_fade = nullptr;
        animation->deleteLater();
        if (finished)
            finished();
    });
    animation->start();
}

void SceneView::setBackgroundColor(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    refresh();
    Q_EMIT backgroundColorChanged();
}

void SceneView::setAllowsCameraControl(bool on)
{
    if (on == m_cameraControl)
        return;
    m_cameraControl = on;
    // With control off no button is accepted, so presses go to the items below.
    setAcceptedMouseButtons(on ? Qt::LeftButton | Qt::RightButton | Qt::MiddleButton : Qt::NoButton);
    Q_EMIT allowsCameraControlChanged();
}

void SceneView::setReducedDetail(bool on)
{
    if (on == m_reducedDetail)
        return;
    m_reducedDetail = on;
    refresh();
    Q_EMIT reducedDetailChanged();
}

void SceneView::updateTimer()
{
    // For 60 fps, 1000/60 rounds to a 17 ms interval; for 240 fps, to 4 ms.
    m_timer.setInterval(std::max(1, int(std::lround(1000.0 / m_framesPerSecond))));
    if (m_scene && window())
        m_timer.start();
    else
        m_timer.stop();
}

void SceneView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        updateTimer();
        if (value.window) {
            // UniqueConnection keeps a window that comes back from being connected twice.
            connect(value.window, &QWindow::visibleChanged, this, &SceneView::refresh, Qt::UniqueConnection);
            connect(value.window, &QQuickWindow::widthChanged, this, &SceneView::refresh, Qt::UniqueConnection);
            connect(value.window, &QQuickWindow::heightChanged, this, &SceneView::refresh, Qt::UniqueConnection);
        }
    }
    if (change == ItemSceneChange || change == ItemVisibleHasChanged || change == ItemDevicePixelRatioHasChanged)
        refresh();
}

void SceneView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    refresh();
}

bool SceneView::isShown() const
{
    // A zero-size item or a hidden window counts as not shown, and refresh then renders nothing.
    return window() && window()->isVisible() && isVisible() && width() > 0 && height() > 0;
}

QRectF SceneView::visibleRect() const
{
    if (!window())
        return {};
    // Whole pixels of the window, so that the picture maps one to one.
    const qreal scale = window()->effectiveDevicePixelRatio();
    // The part of the item inside the window is snapped outward to whole device pixels and mapped
    // back to item coordinates. At ratio 2, a left edge of 10.3 gives floor(20.6)/2 = 10.0, and a
    // right edge of 50.1 gives ceil(100.2)/2 = 50.5.
    const QRectF inWindow = mapRectToScene(boundingRect()).intersected(QRectF(QPointF(), window()->size()));
    if (inWindow.isEmpty())
        return {};
    const QPointF topLeft(std::floor(inWindow.left() * scale) / scale, std::floor(inWindow.top() * scale) / scale);
    const QPointF bottomRight(std::ceil(inWindow.right() * scale) / scale, std::ceil(inWindow.bottom() * scale) / scale);
    return mapRectFromScene(QRectF(topLeft, bottomRight));
}

QSize SceneView::visiblePixelSize() const
{
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QRectF visible = visibleRect();
    return {int(std::lround(visible.width() * scale)), int(std::lround(visible.height() * scale))};
}

void SceneView::refresh()
{
    // Animations advance on every tick while playing, even when the view is hidden and nothing is
    // drawn.
    if (m_scene && m_playing) {
        auto events = m_scene->advanceAnimations(MediaClock::now());
        if (!events.empty()) {
            // Handlers add and remove players: run them after this frame.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [events = std::move(events)] {
                    for (const auto &event : events)
                        event();
                },
                Qt::QueuedConnection);
        }
    }
    if (!isShown())
        return;
    const QRectF visible = visibleRect();
    const QSize pixels = visiblePixelSize();
    if (pixels.isEmpty())
        return;

    std::shared_ptr<RenderFrame> frame;
    if (m_scene) {
        frame = FrameBuilder::build(*m_scene, m_pointOfView, m_background);
    } else {
        // Without a scene, a frame holding only the clear colour still gets drawn, so the view
        // shows the background.
        frame = std::make_shared<RenderFrame>();
        frame->clearColor = glm::vec4(float(m_background.redF()), float(m_background.greenF()),
                                      float(m_background.blueF()), float(m_background.alphaF()));
    }
    // The visible part in the view's normalised device coordinates (y up).
    frame->viewAspect = float(width() / height());
    // Maps the visible rectangle to -1..1 with y up. For a height of 100 with visible top 0 and
    // bottom 50, y runs from 1-1=0 to 1-0=1, the upper half.
    frame->visibleArea = glm::vec4(float(visible.left() / width() * 2.0 - 1.0),
                                   float(1.0 - visible.bottom() / height() * 2.0),
                                   float(visible.right() / width() * 2.0 - 1.0),
                                   float(1.0 - visible.top() / height() * 2.0));
    frame->simplifyPixels = m_reducedDetail ? RenderFrame::reducedDetailPixels : 0.0f;
    const int samples = int(antialiasing());
    // An identical frame at the same pixel size and sample count is not submitted, and the serials
    // stay unchanged.
    if (m_lastFrame && *m_lastFrame == *frame && m_lastPixelSize == pixels && m_lastSamples == samples)
        return; // the picture on show is this frame
    m_lastFrame = frame;
    m_lastPixelSize = pixels;
    m_lastSamples = samples;
    // The thread is made on the first submission. Its completion callback reaches the view through
    // a queued call, and the QPointer check drops it if the view is gone by then.
    if (!m_renderThread) {
        QPointer<SceneView> self = this;
        m_renderThread = std::make_unique<SceneRenderThread>([self] {
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self)
                        self->pictureFinished();
                },
                Qt::QueuedConnection);
        });
    }
    // Each submission gets the next serial, which isFrameCurrent compares with the last one
    // finished.
    m_renderThread->submit({frame, pixels, samples, ++m_serial, visible});
}

void SceneView::pictureFinished()
{
    if (!m_renderThread)
        return;
    // The finished serial is recorded even when no picture is ready to take.
    m_shownSerial = m_renderThread->finishedSerial();
    if (auto picture = m_renderThread->takePicture()) {
        m_picture = std::move(picture->image);
        m_pictureRect = picture->placement;
        m_pictureChanged = true;
        update();
    }
}

bool SceneView::isFrameCurrent() const
{
    return m_shownSerial == m_serial;
}

int SceneView::renderedFrameCount() const
{
    return m_renderThread ? m_renderThread->renderedFrames() : 0;
}

QSGNode *SceneView::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    // With no picture, the old node is deleted and the item draws nothing.
    if (m_picture.isNull()) {
        delete node;
        return nullptr;
    }
    auto *textureNode = static_cast<QSGSimpleTextureNode *>(node);
    if (!textureNode) {
        textureNode = new QSGSimpleTextureNode;
        textureNode->setOwnsTexture(true);
        textureNode->setFiltering(QSGTexture::Nearest); // pixel for pixel
        // A new node has no texture yet, so an upload is forced even when the picture has not
        // changed.
        m_pictureChanged = true;
    }
    if (m_pictureChanged) {
        // The node owns the texture it is given.
        textureNode->setTexture(window()->createTextureFromImage(m_picture, QQuickWindow::TextureHasAlphaChannel));
        m_pictureChanged = false;
    }
    textureNode->setRect(m_pictureRect);
    return textureNode;
}

QImage SceneView::snapshot()
{
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The size is in device pixels, at least 1×1, from the whole item rather than only its visible
    // part.
    const QSize size(std::max(1, int(std::lround(width() * scale))), std::max(1, int(std::lround(height() * scale))));
    if (!m_snapshotRenderer)
        m_snapshotRenderer = std::make_unique<OffscreenRenderer>();
    if (!m_scene) {
        QImage empty(size, QImage::Format_RGBA8888_Premultiplied);
        empty.fill(m_background);
        return empty;
    }
    // Renders on its own offscreen renderer, apart from the view's render thread and without its
    // visible-area clipping.
    return m_snapshotRenderer->render(*m_scene, m_pointOfView, size, antialiasing(), m_background);
}

// ---- camera control ---------------------------------------------------------

namespace {
// Moves a node to a world-space position, whatever its parent.
void placeAt(SceneNode &node, const glm::vec3 &world)
{
    const auto parent = node.parent();
    // Maps the world point into the parent's space through the inverse of the parent's model world
    // transform.
    node.setPosition(parent ? glm::vec3(glm::inverse(parent->worldTransform()) * glm::vec4(world, 1.0f)) : world);
}
} // namespace

glm::vec3 SceneView::orbitCenter() const
{
    if (m_scene) {
        // Uses the model pose of the whole tree, and falls back to the origin when no node has
        // geometry.
        if (const auto box = m_scene->rootNode()->descendantsBoundingBox())
            return box->center();
    }
    return glm::vec3(0.0f);
}

void SceneView::mousePressEvent(QMouseEvent *event)
{
    if (!m_cameraControl || !m_pointOfView) {
        event->ignore();
        return;
    }
    m_lastMouse = event->position();
    // The centre is taken once per press, so it stays fixed during a drag unless panning moves it.
    m_orbitCenter = orbitCenter();
    event->accept();
}

void SceneView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_cameraControl || !m_pointOfView)
        return;
    const QPointF delta = event->position() - m_lastMouse;
    m_lastMouse = event->position();
    SceneNode &eye = *m_pointOfView;
    const glm::vec3 position = eye.worldPosition();
    if (event->buttons() & Qt::LeftButton) {
        // Orbit around the scene's centre: yaw about world up, pitch about
        // the camera's right axis.
        const glm::vec3 right = glm::normalize(glm::vec3(eye.worldTransform()[0]));
        // 0.01 radians per pixel, so a 100-pixel drag turns the eye by 1 radian.
        const glm::quat yaw = glm::angleAxis(float(-delta.x()) * 0.01f, glm::vec3(0, 1, 0));
        const glm::quat pitch = glm::angleAxis(float(-delta.y()) * 0.01f, right);
        placeAt(eye, m_orbitCenter + yaw * pitch * (position - m_orbitCenter));
        // Re-aims the eye after each step so that it keeps facing the centre.
        eye.lookAt(m_orbitCenter);
    } else {
        // Any other button pans. Each pixel moves the eye by its distance over the view height, so
        // points at the centre's depth roughly follow the cursor.
        const float distance = glm::length(position - m_orbitCenter);
        const float perPixel = distance / float(std::max(height(), 1.0));
        // w=0 takes only the eye's axes, without its translation. y is not negated because screen
        // y grows downward.
        const glm::vec3 shift = glm::vec3(eye.worldTransform() * glm::vec4(float(-delta.x()), float(delta.y()), 0, 0))
            * perPixel;
        placeAt(eye, position + shift);
        // The centre moves with the eye, so a later orbit turns about the panned point.
        m_orbitCenter += shift;
    }
}

void SceneView::wheelEvent(QWheelEvent *event)
{
    if (!m_cameraControl || !m_pointOfView) {
        event->ignore();
        return;
    }
    // A notch of +120 gives 0.999^120, about 0.887, which moves the eye closer; negative deltas
    // give factors above 1.
    const float factor = std::pow(0.999f, float(event->angleDelta().y()));
    SceneNode &eye = *m_pointOfView;
    if (eye.camera() && eye.camera()->usesOrthographicProjection) {
        // An orthographic camera zooms by scaling its view instead of moving the eye.
        eye.camera()->orthographicScale *= double(factor);
    } else {
        const glm::vec3 center = orbitCenter();
        placeAt(eye, center + (eye.worldPosition() - center) * factor);
    }
    event->accept();
}
