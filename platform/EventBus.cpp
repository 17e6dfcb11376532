/*
 * Runs the process-wide named-event bus on a single signal, posted. post() emits it directly on
 * the bus's thread or queues the emission there, and observe() filters it by name for each
 * handler.
 */
#include "EventBus.h"

#include <QCoreApplication>
#include <QThread>

EventBus::EventBus(QObject *parent)
    : QObject(parent)
{
}

EventBus &EventBus::shared()
{
    // Owned by the application object so it lives on the main thread and goes
    // away with it.
    static QPointer<EventBus> bus;
    if (!bus) {
        bus = new EventBus(QCoreApplication::instance());
        // The new bus belongs to the calling thread; this moves it to the application's thread,
        // where observers are to run.
        if (auto *app = QCoreApplication::instance())
            bus->moveToThread(app->thread());
    }
    return *bus;
}

void EventBus::post(QStringView name, QObject *object, const QVariantMap &userInfo)
{
    BusEvent event{name.toString(), object, userInfo};
    if (QThread::currentThread() == thread()) {
        Q_EMIT posted(event);
        return;
    }
    // The event is captured by value, so it outlives the caller; its object is a QPointer and
    // reads null if the object is destroyed before delivery.
    QMetaObject::invokeMethod(
        this, [this, event] { Q_EMIT posted(event); }, Qt::QueuedConnection);
}

QMetaObject::Connection EventBus::observe(QStringView name, const QObject *context,
                                          std::function<void(const BusEvent &)> handler)
{
    return connect(this, &EventBus::posted, context,
                   [name = name.toString(), handler = std::move(handler)](const BusEvent &event) {
                       // Every observer receives every post; the name is compared here, exactly
                       // and with case.
                       if (event.name == name)
                           handler(event);
                   });
}
