/*
 * Converts BodyType cases to their stored texts and back, and lists all cases, through one table.
 */
#include "BodyType.h"

#include "platform/RawValueTable.h"

namespace {
// In Case order, so SELECTABLE's text is empty.
constexpr RawValueTable<BodyType::Case, 3> rawValues({u"", u"fullbody", u"halfbody"});
} // namespace

QString BodyType::rawValue() const
{
    return rawValues.text(m_value);
}

std::optional<BodyType> BodyType::fromRawValue(QStringView rawValue)
{
    return rawValues.find(rawValue);
}

QList<BodyType> BodyType::allCases()
{
    return rawValues.all<BodyType>();
}
