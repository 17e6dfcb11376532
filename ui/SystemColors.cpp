/*
 * Gives fixed pairs of colours, one for light and one for dark, chosen by a flag. It also tells
 * whether the application palette is dark and signals when that palette changes. Only the event
 * filter ties an instance to the application.
 */
#include "SystemColors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

SystemColors::SystemColors(QObject *parent)
    : QObject(parent)
{
    // With no application object yet, no filter is installed and this instance never emits
    // appearanceChanged.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool SystemColors::eventFilter(QObject *watched, QEvent *event)
{
    // Only palette changes sent to the application object itself count; the event still goes on,
    // because the base filter's result is returned.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        Q_EMIT appearanceChanged();
    return QObject::eventFilter(watched, event);
}

bool SystemColors::isDarkAppearance()
{
    // A core-only application has no palette to read, so it counts as light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor SystemColors::labelColor(bool dark)
{
    // An alpha of 217 out of 255 makes the label about 85 percent opaque, so it lets a little of
    // the background through.
    return dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}

QColor SystemColors::secondaryLabelColor(bool dark)
{
    return dark ? QColor(235, 235, 245, 140) : QColor(60, 60, 67, 153);
}

QColor SystemColors::pinkColor(bool dark)
{
    return dark ? QColor(255, 55, 95) : QColor(255, 45, 85);
}

QColor SystemColors::blueColor(bool dark)
{
    return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

QColor SystemColors::redColor(bool dark)
{
    return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

QColor SystemColors::orangeColor(bool dark)
{
    return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

QColor SystemColors::greenColor(bool dark)
{
    return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
}

QColor SystemColors::grayColor(bool dark)
{
    return dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
}

QColor SystemColors::purpleColor(bool dark)
{
    return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
}

QColor SystemColors::controlBackgroundColor(bool dark)
{
    return dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
}
