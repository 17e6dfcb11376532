/*
 * Converts between bottom-left desktop coordinates and Qt's top-left ones by mirroring y about the
 * primary screen's bottom edge. Points and rectangles all use that one line, and the screen query
 * can be switched off for tests.
 */
#include "DesktopGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

double DesktopGeometry::flipLine()
{
    const QScreen *screen = mainScreen();
    // Without a screen the line is 0, and the conversions just negate y.
    if (!screen)
        return 0.0;
    const QRect geometry = screen->geometry();
    // For a primary screen at y 0 that is 1080 high, this is 1080, so desktop point (100, 80)
    // becomes Qt (100, 1000).
    return geometry.y() + geometry.height();
}

QPointF DesktopGeometry::toQt(const QPointF &desktopPoint)
{
    return {desktopPoint.x(), flipLine() - desktopPoint.y()};
}

QPointF DesktopGeometry::fromQt(const QPointF &qtPoint)
{
    // The flip is its own inverse.
    return toQt(qtPoint);
}

QRectF DesktopGeometry::toQt(const QRectF &desktopRect)
{
    // The stored corner moves to the other edge: on that screen, desktop y 80 with height 200
    // gives Qt y 1080 - 80 - 200 = 800.
    return {desktopRect.x(), flipLine() - desktopRect.y() - desktopRect.height(), desktopRect.width(),
            desktopRect.height()};
}

QRectF DesktopGeometry::fromQt(const QRectF &qtRect)
{
    return toQt(qtRect);
}

QRect DesktopGeometry::toQtWindowFrame(const QRectF &desktopRect)
{
    const QRectF frame = toQt(desktopRect);
    return {qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height())};
}

QRectF DesktopGeometry::visibleFrame(const QScreen &screen)
{
    return fromQt(QRectF(screen.availableGeometry()));
}

namespace {
bool screenless = false;
} // namespace

QScreen *DesktopGeometry::mainScreen()
{
    return screenless ? nullptr : QGuiApplication::primaryScreen();
}

void DesktopGeometry::setScreenlessForTesting(bool on)
{
    screenless = on;
}

QPointF DesktopGeometry::mouseLocation()
{
    return fromQt(QPointF(QCursor::pos()));
}

QString DesktopGeometry::describe(const QRectF &rect)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString DesktopGeometry::describe(const QPointF &point)
{
    return QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y());
}

QString DesktopGeometry::describe(const QSizeF &size)
{
    return QStringLiteral("(%1, %2)").arg(size.width()).arg(size.height());
}
