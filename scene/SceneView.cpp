#include "SceneView.h"

#include "Camera.h"
#include "OffscreenRenderer.h"
#include "Scene.h"
#include "SceneNode.h"
#include "private/FrameBuilder.h"
#include "private/SceneRenderer.h"
#include "private/SurfaceFormat.h"

#include "platform/MediaClock.h"

#include <QCoreApplication>
#include <QOpenGLFramebufferObject>
#include <QPropertyAnimation>
#include <QQuickWindow>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

// Lives on the render thread; takes the frame the item prepared at each sync.
class SceneViewRenderer : public QQuickFramebufferObject::Renderer
{
public:
    explicit SceneViewRenderer(std::shared_ptr<std::atomic<int>> renderedFrames)
        : m_renderedFrames(std::move(renderedFrames))
    {
    }

protected:
    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setInternalTextureFormat(GL_RGBA8);
        return new QOpenGLFramebufferObject(size, format);
    }

    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *view = static_cast<SceneView *>(item);
        if (view->m_pendingFrame)
            m_frame = std::move(view->m_pendingFrame);
        m_samples = int(view->antialiasing());
    }

    void render() override
    {
        if (!m_frame)
            return;
        QOpenGLFramebufferObject *target = framebufferObject();
        if (m_renderer.render(*m_frame, target->handle(), target->size(), m_samples))
            ++*m_renderedFrames;
    }

private:
    SceneRenderer m_renderer;
    std::shared_ptr<RenderFrame> m_frame; // kept to draw again after a resize
    int m_samples = 4;
    std::shared_ptr<std::atomic<int>> m_renderedFrames;
};

SceneView::SceneView(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , m_renderedFrames(std::make_shared<std::atomic<int>>(0))
{
    setMirrorVertically(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SceneView::tick);
    updateTimer();
}

SceneView::~SceneView() = default;

void SceneView::configureGraphics()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QSurfaceFormat::setDefaultFormat(SurfaceFormat::scene());
}

QQuickFramebufferObject::Renderer *SceneView::createRenderer() const
{
    return new SceneViewRenderer(m_renderedFrames);
}

void SceneView::setScene(std::shared_ptr<Scene> scene)
{
    if (scene == m_scene)
        return;
    m_scene = std::move(scene);
    updateTimer();
    tick(); // shows the new scene (or clears the view) without waiting for the timer
    Q_EMIT sceneChanged();
}

void SceneView::setPointOfView(std::shared_ptr<SceneNode> node)
{
    if (node == m_pointOfView)
        return;
    m_pointOfView = std::move(node);
    Q_EMIT pointOfViewChanged();
}

void SceneView::setAntialiasingMode(Antialiasing mode)
{
    if (mode == m_antialiasing)
        return;
    m_antialiasing = mode;
    update();
    Q_EMIT antialiasingModeChanged();
}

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
    animation->setDuration(std::max(0, int(std::lround(seconds * 1000.0))));
    animation->setStartValue(viewAlpha());
    animation->setEndValue(std::clamp(alpha, 0.0, 1.0));
    connect(animation, &QPropertyAnimation::finished, this, [this, animation, finished = std::move(finished)] {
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
    tick();
    Q_EMIT backgroundColorChanged();
}

void SceneView::setAllowsCameraControl(bool on)
{
    if (on == m_cameraControl)
        return;
    m_cameraControl = on;
    setAcceptedMouseButtons(on ? Qt::LeftButton | Qt::RightButton | Qt::MiddleButton : Qt::NoButton);
    Q_EMIT allowsCameraControlChanged();
}

void SceneView::updateTimer()
{
    m_timer.setInterval(std::max(1, int(std::lround(1000.0 / m_framesPerSecond))));
    if (m_scene && window())
        m_timer.start();
    else
        m_timer.stop();
}

void SceneView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickFramebufferObject::itemChange(change, value);
    if (change == ItemSceneChange)
        updateTimer();
}

void SceneView::tick()
{
    if (m_scene) {
        if (m_playing) {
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
        m_pendingFrame = FrameBuilder::build(*m_scene, m_pointOfView, m_background);
    } else {
        m_pendingFrame = std::make_shared<RenderFrame>();
        m_pendingFrame->clearColor = glm::vec4(float(m_background.redF()), float(m_background.greenF()),
                                               float(m_background.blueF()), float(m_background.alphaF()));
    }
    update();
}

QImage SceneView::snapshot()
{
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize size(std::max(1, int(std::lround(width() * scale))), std::max(1, int(std::lround(height() * scale))));
    if (!m_snapshotRenderer)
        m_snapshotRenderer = std::make_unique<OffscreenRenderer>();
    if (!m_scene) {
        QImage empty(size, QImage::Format_RGBA8888_Premultiplied);
        empty.fill(m_background);
        return empty;
    }
    return m_snapshotRenderer->render(*m_scene, m_pointOfView, size, antialiasing(), m_background);
}

// ---- camera control ---------------------------------------------------------

namespace {
// Moves a node to a world-space position, whatever its parent.
void placeAt(SceneNode &node, const glm::vec3 &world)
{
    const auto parent = node.parent();
    node.setPosition(parent ? glm::vec3(glm::inverse(parent->worldTransform()) * glm::vec4(world, 1.0f)) : world);
}
} // namespace

glm::vec3 SceneView::orbitCenter() const
{
    if (m_scene) {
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
        const glm::quat yaw = glm::angleAxis(float(-delta.x()) * 0.01f, glm::vec3(0, 1, 0));
        const glm::quat pitch = glm::angleAxis(float(-delta.y()) * 0.01f, right);
        placeAt(eye, m_orbitCenter + yaw * pitch * (position - m_orbitCenter));
        eye.lookAt(m_orbitCenter);
    } else {
        const float distance = glm::length(position - m_orbitCenter);
        const float perPixel = distance / float(std::max(height(), 1.0));
        const glm::vec3 shift = glm::vec3(eye.worldTransform() * glm::vec4(float(-delta.x()), float(delta.y()), 0, 0))
            * perPixel;
        placeAt(eye, position + shift);
        m_orbitCenter += shift;
    }
}

void SceneView::wheelEvent(QWheelEvent *event)
{
    if (!m_cameraControl || !m_pointOfView) {
        event->ignore();
        return;
    }
    const float factor = std::pow(0.999f, float(event->angleDelta().y()));
    SceneNode &eye = *m_pointOfView;
    if (eye.camera() && eye.camera()->usesOrthographicProjection) {
        eye.camera()->orthographicScale *= double(factor);
    } else {
        const glm::vec3 center = orbitCenter();
        placeAt(eye, center + (eye.worldPosition() - center) * factor);
    }
    event->accept();
}
