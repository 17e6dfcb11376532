#pragma once

#include <QFont>

// The fonts of the interface. Sizes are in logical pixels, the unit of every
// other length in the views; a fractional size is rounded to whole pixels.
class SystemFonts
{
public:
    static QFont system(qreal size, QFont::Weight weight = QFont::Normal);
    static QFont monospaced(qreal size, QFont::Weight weight = QFont::Normal);
    // The system font with digits of equal width, for list numbers.
    static QFont monospacedDigit(qreal size);
};
