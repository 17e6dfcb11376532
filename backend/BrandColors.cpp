/*
 * Gives QML the two brand gradient colours for the current appearance, picked afresh on each read,
 * and relays the appearance changes of a SystemColors child as the properties' NOTIFY signal.
 */
#include "BrandColors.h"

#include "ui/SystemColors.h"


BrandColors::BrandColors(QObject *parent)
    : QObject(parent)
{
    // The appearance follows the application palette, as SystemColors does.
    auto *colors = new SystemColors(this);
    // The SystemColors object is a child of this one, so the relay lasts exactly as long as this
    // object.
    connect(colors, &SystemColors::appearanceChanged, this, &BrandColors::appearanceChanged);
}

QColor BrandColors::gradientStartColor(bool dark)
{
    // Both static helpers take the appearance as an argument so the colours can be had without an
    // instance.
    return dark ? QColor(0x2a, 0x27, 0x52) : QColor(0xdf, 0xe0, 0xff);
}

QColor BrandColors::gradientEndColor(bool dark)
{
    return dark ? QColor(0x4a, 0x25, 0x3c) : QColor(0xff, 0xe3, 0xd6);
}

QColor BrandColors::gradientStart() const
{
    // Nothing is cached: each read asks SystemColors for the current appearance.
    return gradientStartColor(SystemColors::isDarkAppearance());
}

QColor BrandColors::gradientEnd() const
{
    return gradientEndColor(SystemColors::isDarkAppearance());
}
