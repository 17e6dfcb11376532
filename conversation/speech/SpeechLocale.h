#pragma once

#include "core/Language.h"

#include <QString>

// The locale a voice language stands for in speech input and output.
class SpeechLocale
{
public:
    // The language's raw value ("ru-RU"), or for DEFAULT the system's
    // locale ("en_US"; the C locale counts as "en_US").
    static QString identifier(Language language);
};
