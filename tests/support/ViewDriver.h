#pragma once

// For tests that drive views in a window (link Qt::Quick and Qt::Test).

#include "support/TestSupport.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <functional>

namespace ViewDriver {
// The first visible item that satisfies `matches`, depth first; a popup's
// content counts as the popup.
inline QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (matches(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, matches))
            return found;
    }
    return nullptr;
}

// A visible item by its objectName; a popup (an alert, a sheet) by its own.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    return findItem(root, [&](QQuickItem *item) {
        const QObject *owner = item->parent();
        const bool popupNamed = owner && owner->inherits("QQuickPopup") && owner->objectName() == name;
        return item->objectName() == name || popupNamed;
    });
}

// A visible button (or any item) whose `title` property is the text.
inline QQuickItem *findTitled(QQuickItem *root, const QString &title)
{
    return findItem(root, [&](QQuickItem *item) { return item->property("title").toString() == title; });
}

// Waits until no item of that name shows: a closing alert or sheet still
// takes the clicks meant for what is under it.
inline bool waitGone(QQuickWindow *window, const QString &name)
{
    return waitUntil([&] {
        const QQuickItem *found = findItem(window->contentItem(), name);
        return !found || !found->isVisible();
    });
}

// The popup (an alert, a sheet) that shows `item`, if any.
inline QObject *popupOf(QQuickItem *item)
{
    for (QQuickItem *shown = item; shown; shown = shown->parentItem()) {
        QObject *owner = shown->parent();
        if (owner && owner->inherits("QQuickPopup"))
            return owner;
    }
    return nullptr;
}

// Waits until the popup that shows `item` (if any) has opened: until then
// its content still moves (and a sheet may reset its scrolling when it is
// opened), so a click can miss.
inline bool waitOpened(QQuickItem *item)
{
    QObject *popup = popupOf(item);
    return !popup || waitUntil([popup] { return popup->property("opened").toBool(); });
}

inline void click(QQuickWindow *window, QQuickItem *target)
{
    if (!target)
        return;
    waitOpened(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    processEventsFor(std::chrono::milliseconds(50));
}

// Asks the window for a frame and waits until one is drawn: it shows what
// was set before.
inline bool nextFrame(QQuickWindow *window)
{
    QObject receiver; // on this thread: a frame drawn on the render thread is counted here
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, &receiver, [&] { ++frames; });
    window->update();
    return waitUntil([&] { return frames > 0; });
}

// Distinct colours in a sample grid: a blank or single-colour picture has few.
inline int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 5) {
        for (int x = 0; x < image.width(); x += 5)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}
} // namespace ViewDriver
