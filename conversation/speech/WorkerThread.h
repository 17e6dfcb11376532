#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

// A thread of its own with an object living on it, so that work posted to
// it runs there, in order. Made and destroyed on another thread; the
// destructor lets the work already posted finish, deletes the object on
// its thread (and with it every child made there) and joins the thread.
class WorkerThread
{
public:
    explicit WorkerThread(const QString &name);
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // The object on the thread: parent for what must live and die there.
    QObject *context() const { return m_context; }
    void post(std::function<void()> work);
    // Runs the work there and waits for it; never call it from the thread.
    void run(std::function<void()> work);

private:
    QThread m_thread;
    QObject *m_context;
};
