#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QOffscreenSurface;
struct RenderFrame;

// A SceneView's drawing thread: draws the frames the view hands it into
// images with its own OpenGL context, so that the main thread never waits
// for a frame to be drawn. Only the newest frame counts: one handed over
// while another is waiting replaces it. The view takes the newest finished
// picture when Qt Quick asks it for its content.
class SceneRenderThread : public QThread
{
public:
    struct Job
    {
        std::shared_ptr<const RenderFrame> frame;
        QSize pixelSize;
        int samples = 0;
        std::uint64_t serial = 0; // grows with each job the view hands over
        QRectF placement;         // where the view puts the picture (passed through)
    };

    struct Picture
    {
        QImage image;
        std::uint64_t serial = 0;
        QRectF placement;
    };

    // `finished` runs on this thread after each picture (and once the
    // renderer's name is known); it must only post to the view.
    explicit SceneRenderThread(std::function<void()> finished);
    ~SceneRenderThread() override; // stops after the frame in hand

    // Main thread. Hands a frame over (replacing one still waiting).
    void submit(Job job);
    // Main thread. The newest finished picture, once: later calls give
    // nothing until another one is finished.
    std::optional<Picture> takePicture();
    // The serial of the newest finished picture, and whether a job waits or
    // is being drawn.
    std::uint64_t finishedSerial() const;
    bool isBusy() const;
    // GL_RENDERER of the thread's context; empty until it is made.
    QString rendererName() const;
    int renderedFrames() const;

protected:
    void run() override;

private:
    std::unique_ptr<QOffscreenSurface> m_surface; // made and destroyed on the main thread
    std::function<void()> m_finished;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_waiting;
    bool m_drawing = false;
    bool m_stop = false;
    std::optional<Picture> m_picture;
    std::uint64_t m_finishedSerial = 0;
    QString m_rendererName;
    int m_renderedFrames = 0;
};
