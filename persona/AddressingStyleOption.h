#pragma once

#include "PersonaOption.h"

enum class AddressingStyleKey { you, youFormal };

// How the character addresses the user: "you" or "you_formal".
class AddressingStyleOption : public PersonaOption<AddressingStyleOption, AddressingStyleKey>
{
public:
    static constexpr RawValueTable<Key, 2> rawValues{{u"you", u"you_formal"}};

    constexpr AddressingStyleOption(Key key = Key::you)
        : PersonaOption(key)
    {
    }
};
