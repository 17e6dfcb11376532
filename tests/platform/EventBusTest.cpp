/*
 * Tests the shared event bus: observers get only their event name, synchronously when posted on
 * the main thread, delivered back onto the main thread when posted from a worker, and no longer
 * once their context object is destroyed.
 */
#include "platform/EventBus.h"
#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

TEST(EventBusTest, DeliversOnlyMatchingNamesSynchronouslyOnTheMainThread)
{
    QObject context;
    QList<BusEvent> seen;
    EventBus::shared().observe(BusEvents::SpeechRateChanged, &context,
                               [&](const BusEvent &event) { seen.append(event); });

    // Posted under another name, so the observer must ignore it.
    EventBus::shared().post(BusEvents::RenderQualityChanged, nullptr, {{"quality", "maximum"}});
    EventBus::shared().post(BusEvents::SpeechRateChanged, &context, {{"rate", 0.8f}});

    ASSERT_EQ(seen.size(), 1); // delivered before post() returned
    EXPECT_EQ(seen[0].name, QStringLiteral("SpeechRateChanged"));
    EXPECT_EQ(seen[0].object, &context);
    EXPECT_FLOAT_EQ(seen[0].userInfo.value("rate").toFloat(), 0.8f);
}

TEST(EventBusTest, EventsPostedFromAWorkerReachObserversOnTheMainThread)
{
    QObject context;
    QThread *deliveredOn = nullptr;
    int calls = 0;
    EventBus::shared().observe(BusEvents::UserUnauthorized, &context, [&](const BusEvent &) {
        deliveredOn = QThread::currentThread();
        ++calls;
    });

    QThread *worker = QThread::create([] { EventBus::shared().post(BusEvents::UserUnauthorized); });
    worker->start();
    // The worker is joined before waiting, so the call must come later from the main thread's
    // event loop.
    worker->wait();
    delete worker;

    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
}

TEST(EventBusTest, ObserverStopsWithItsContext)
{
    int calls = 0;
    {
        QObject context;
        EventBus::shared().observe(BusEvents::AuthStateChanged, &context, [&](const BusEvent &) { ++calls; });
        EventBus::shared().post(BusEvents::AuthStateChanged);
    }
    // Posted after context is destroyed; calls staying 1 shows the observer was removed.
    EventBus::shared().post(BusEvents::AuthStateChanged);
    EXPECT_EQ(calls, 1);
}
