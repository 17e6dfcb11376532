#pragma once

#include "PersonaOption.h"

enum class ToneLevelKind { low, medium, high };

// A three-step level of one tone dimension (warmth, energy, humour, emoji
// frequency). The backend stores it as a number: the dictionaries give the
// number of each level, and a stored number reads back by fixed bounds.
class ToneLevel : public PersonaOption<ToneLevel, ToneLevelKind>
{
public:
    using Kind = Key;
    static constexpr RawValueTable<Kind, 3> rawValues{{u"low", u"medium", u"high"}};
    static constexpr double lowBound = 0.33;
    static constexpr double highBound = 0.67;

    constexpr ToneLevel(Kind kind = Kind::medium)
        : PersonaOption(kind)
    {
    }

    constexpr Kind kind() const { return key(); }

    // At most 0.33 low, at least 0.67 high, otherwise (and for a value that
    // is not a number) medium.
    static ToneLevel fromToneValue(double value)
    {
        if (value <= lowBound)
            return Kind::low;
        if (value >= highBound)
            return Kind::high;
        return Kind::medium;
    }
};
