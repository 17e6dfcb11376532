#include "LipSyncFaceSlot.h"

#include <QCoreApplication>
#include <QThread>

LipSyncFaceSlot::Face::Face(const std::shared_ptr<SceneNode> &sceneRoot, float inputGain)
    : facialManager(sceneRoot)
    , lipSync(&facialManager, inputGain)
{
}

std::shared_ptr<LipSyncFaceSlot::Face> LipSyncFaceSlot::makeFace(const std::shared_ptr<SceneNode> &sceneRoot,
                                                                 float inputGain)
{
    // The manager is a QObject of the main thread: the last holder may be
    // the audio thread, which hands the deletion over.
    std::shared_ptr<Face> face(new Face(sceneRoot, inputGain), [](Face *face) {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application || QThread::currentThread() == application->thread())
            delete face;
        else
            QMetaObject::invokeMethod(application, [face] { delete face; }, Qt::QueuedConnection);
    });
    face->facialManager.setup();
    return face;
}

std::shared_ptr<LipSyncFaceSlot::Face> LipSyncFaceSlot::current() const
{
    std::lock_guard lock(m_mutex);
    return m_face;
}

void LipSyncFaceSlot::replace(std::shared_ptr<Face> face)
{
    std::shared_ptr<Face> previous;
    {
        std::lock_guard lock(m_mutex);
        previous = std::exchange(m_face, std::move(face));
    }
    // `previous` is released here, outside the lock.
}
