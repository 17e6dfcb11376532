/*
 * Maps each category to its raw value through one table in enum order. rawValue, fromRawValue and
 * allCases all read that table, and categories are hashed by their enum value for Qt containers.
 */
#include "AnimationCategory.h"

#include "platform/RawValueTable.h"

#include <QHashFunctions>

namespace {
// The six texts must follow the Case order, which is why face's entry is "Emotions".
constexpr RawValueTable<AnimationCategory::Case, 6> rawValues(
    {u"Idle", u"Dance", u"Motion", u"Expression", u"Other", u"Emotions"});
} // namespace

QString AnimationCategory::rawValue() const
{
    return rawValues.text(m_value);
}

std::optional<AnimationCategory> AnimationCategory::fromRawValue(QStringView rawValue)
{
    return rawValues.find(rawValue);
}

QList<AnimationCategory> AnimationCategory::allCases()
{
    return rawValues.all<AnimationCategory>();
}

size_t qHash(AnimationCategory category, size_t seed) noexcept
{
    return qHash(int(category.value()), seed);
}
