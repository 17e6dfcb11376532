/*
 * Formats numbers with printf-style formatting, three decimals (one for factors), and maps values
 * with no usable digits to fixed words.
 */
#include "DevToolFormat.h"

#include <cmath>
#include <limits>

QString DevToolFormat::timeText(double seconds)
{
    // For example, 1.5 gives "1.500s", while NaN or either infinity gives "0.000s".
    return std::isfinite(seconds) ? QString::asprintf("%.3fs", seconds) : QStringLiteral("0.000s");
}

QString DevToolFormat::numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("n/a");
    // Looping players repeat the largest double times: that is "for ever",
    // not a 309-digit number.
    if (std::isinf(value) || std::abs(value) == std::numeric_limits<double>::max())
        return QStringLiteral("∞");
    return QString::asprintf("%.3f", value);
}

QString DevToolFormat::optionalNumberText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("n/a");
    return numberText(value.toDouble());
}

QString DevToolFormat::multiplierText(double factor)
{
    return QString::asprintf("%.1fx", factor);
}
