#pragma once

#include "PersonaOption.h"

enum class InitiativeKey { low, medium, high };

// How often the character starts a subject itself: "low", "medium", "high".
class InitiativeOption : public PersonaOption<InitiativeOption, InitiativeKey>
{
public:
    static constexpr RawValueTable<Key, 3> rawValues{{u"low", u"medium", u"high"}};

    constexpr InitiativeOption(Key key = Key::medium)
        : PersonaOption(key)
    {
    }
};
