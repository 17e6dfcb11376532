/*
 * Picks the locale for a voice language, falling back to the system locale, with C read as en_US.
 */
#include "SpeechLocale.h"

#include <QLocale>

QString SpeechLocale::identifier(Language language)
{
    const QString rawValue = language.rawValue();
    if (!rawValue.isEmpty())
        return rawValue;
    const QLocale system = QLocale::system();
    // QLocale::name() gives the underscore form ("de_DE").
    return system.language() == QLocale::C ? QStringLiteral("en_US") : system.name();
}
