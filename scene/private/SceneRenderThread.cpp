/*
 * Runs a worker thread that owns the OpenGL renderer: submit stores the newest job under m_mutex
 * and wakes run, which draws it outside the lock and then publishes the picture, serial and
 * counters under the lock again. The surface is made on the constructing thread before start,
 * while the renderer is built and destroyed inside run.
 */
#include "SceneRenderThread.h"

#include "ImageRenderer.h"
#include "RenderFrame.h"
#include "SurfaceFormat.h"

#include <QOffscreenSurface>

SceneRenderThread::SceneRenderThread(std::function<void()> finished)
    : m_surface(std::make_unique<QOffscreenSurface>())
    , m_finished(std::move(finished))
{
    setObjectName(QStringLiteral("SceneRenderThread"));
    m_surface->setFormat(SurfaceFormat::scene());
    m_surface->create();
    // Started last, once the surface that run needs exists.
    start();
}

SceneRenderThread::~SceneRenderThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // Stop is checked only before a job is taken, so wait() returns after the frame in hand.
    wait();
}

void SceneRenderThread::submit(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting = std::move(job);
    }
    m_wake.notify_all();
}

std::optional<SceneRenderThread::Picture> SceneRenderThread::takePicture()
{
    std::lock_guard lock(m_mutex);
    // Leaves nothing behind, so each picture is taken at most once.
    return std::exchange(m_picture, std::nullopt);
}

std::uint64_t SceneRenderThread::finishedSerial() const
{
    std::lock_guard lock(m_mutex);
    return m_finishedSerial;
}

bool SceneRenderThread::isBusy() const
{
    std::lock_guard lock(m_mutex);
    return m_drawing || m_waiting;
}

QString SceneRenderThread::rendererName() const
{
    std::lock_guard lock(m_mutex);
    return m_rendererName;
}

int SceneRenderThread::renderedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_renderedFrames;
}

void SceneRenderThread::run()
{
    // The context lives and dies on this thread.
    ImageRenderer renderer(m_surface.get());
    {
        std::lock_guard lock(m_mutex);
        m_rendererName = renderer.rendererName();
    }
    m_finished();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // The predicate covers spurious wakeups; stop wins over a waiting job.
            m_wake.wait(lock, [this] { return m_stop || m_waiting; });
            if (m_stop)
                return;
            job = std::move(*m_waiting);
            m_waiting.reset();
            m_drawing = true;
        }
        QImage image = renderer.isValid() ? renderer.render(*job.frame, job.pixelSize, job.samples) : QImage();
        {
            std::lock_guard lock(m_mutex);
            m_drawing = false;
            m_finishedSerial = job.serial;
            // A null image still advances the serial but leaves the previous picture and the frame
            // count as they were.
            if (!image.isNull()) {
                m_picture = Picture{std::move(image), job.serial, job.placement};
                ++m_renderedFrames;
            }
        }
        // Called without the lock held.
        m_finished();
    }
}
