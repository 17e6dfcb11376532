#pragma once

#include "PersonaOption.h"

enum class SelfDisclosureKey { never, sometimes, often };

// How much the character tells of itself: "never", "sometimes", "often".
class SelfDisclosureOption : public PersonaOption<SelfDisclosureOption, SelfDisclosureKey>
{
public:
    static constexpr RawValueTable<Key, 3> rawValues{{u"never", u"sometimes", u"often"}};

    constexpr SelfDisclosureOption(Key key = Key::sometimes)
        : PersonaOption(key)
    {
    }
};
