#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QScreen;

// The stage keeps its arithmetic in desktop coordinates: points, origin at
// the bottom-left corner of the primary screen, y growing upwards. Qt places
// windows and reports the cursor with the origin at the top-left, y down.
// Every conversion between the two goes through here.
class DesktopGeometry
{
public:
    static QPointF toQt(const QPointF &desktopPoint);
    static QPointF fromQt(const QPointF &qtPoint);
    static QRectF toQt(const QRectF &desktopRect);
    static QRectF fromQt(const QRectF &qtRect);
    // A window's frame in Qt coordinates, rounded to whole pixels.
    static QRect toQtWindowFrame(const QRectF &desktopRect);

    // The screen without panels and docks, in desktop coordinates.
    static QRectF visibleFrame(const QScreen &screen);
    // The primary screen, or nothing without screens.
    static QScreen *mainScreen();
    // Makes mainScreen() answer nothing, as on a machine without screens (tests).
    static void setScreenlessForTesting(bool screenless);
    // The pointer, in desktop coordinates.
    static QPointF mouseLocation();

    // For log lines: "(x, y, width, height)", "(x, y)", "(width, height)".
    static QString describe(const QRectF &rect);
    static QString describe(const QPointF &point);
    static QString describe(const QSizeF &size);

private:
    // The y that both systems share flipped: the bottom edge of the primary
    // screen in Qt coordinates.
    static double flipLine();
};
