/*
 * Formats floats and doubles as the shortest round-trip text std::to_chars gives for their own
 * type, and names NaN and the infinities itself.
 */
#include "DecimalText.h"

#include <charconv>
#include <cmath>

namespace {
template<typename T>
QString shortest(T value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // Only a bare integer gains ".0": "1" becomes "1.0", while "1e+20" stays as it is.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}
} // namespace

QString decimalText(float value)
{
    return shortest(value);
}

QString decimalText(double value)
{
    return shortest(value);
}
