/*
 * Reads the current user's stored speech rate, falling back to defaultRate.
 */
#include "SpeechRate.h"

#include "ActiveUser.h"

#include <QSettings>

std::optional<float> SpeechRate::stored(const QSettings &settings)
{
    bool ok = false;
    const float rate = settings.value(userScopedKey(QStringLiteral("speechRate"))).toFloat(&ok);
    // A missing value, text that is not a number, zero or a negative rate all give nothing.
    if (ok && rate > 0.0f)
        return rate;
    return std::nullopt;
}

float SpeechRate::current()
{
    return stored(QSettings()).value_or(defaultRate);
}
