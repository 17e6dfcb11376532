/*
 * Converts Gender cases to stored texts and back through one table in Case order, where NONE is
 * the empty text.
 */
#include "Gender.h"

#include "platform/RawValueTable.h"

namespace {
constexpr RawValueTable<Gender::Case, 3> rawValues({u"", u"male", u"female"});
} // namespace

QString Gender::rawValue() const
{
    return rawValues.text(m_value);
}

std::optional<Gender> Gender::fromRawValue(QStringView rawValue)
{
    return rawValues.find(rawValue);
}

QList<Gender> Gender::allCases()
{
    return rawValues.all<Gender>();
}
