/*
 * Runs posted work in order on its own thread through an object living there.
 */
#include "WorkerThread.h"

WorkerThread::WorkerThread(const QString &name)
    : m_context(new QObject)
{
    m_thread.setObjectName(name);
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

WorkerThread::~WorkerThread()
{
    QObject *context = m_context;
    // Blocks until the context is deleted on its own thread, after all work queued before it; only
    // then is the loop quit and joined.
    run([context] { delete context; });
    m_thread.quit();
    m_thread.wait();
}

void WorkerThread::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void WorkerThread::run(std::function<void()> work)
{
    Q_ASSERT(QThread::currentThread() != &m_thread);
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::BlockingQueuedConnection);
}
