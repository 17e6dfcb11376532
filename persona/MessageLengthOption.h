#pragma once

#include "PersonaOption.h"

enum class MessageLengthKey { short_, medium, long_ };

// How long the character's messages are: "short", "medium", "long".
class MessageLengthOption : public PersonaOption<MessageLengthOption, MessageLengthKey>
{
public:
    static constexpr RawValueTable<Key, 3> rawValues{{u"short", u"medium", u"long"}};

    constexpr MessageLengthOption(Key key = Key::medium)
        : PersonaOption(key)
    {
    }
};
