/*
 * Maps each AvatarGender case to its stored text through one table and back, and hashes a gender
 * by that text.
 */
#include "AvatarGender.h"

#include "platform/RawValueTable.h"

#include <QHashFunctions>

namespace {
// Listed in the order of the Case enumerators: male, female, universal.
constexpr RawValueTable<AvatarGender::Case, 3> rawValues({u"male", u"female", u"universal"});
} // namespace

QString AvatarGender::rawValue() const
{
    return rawValues.text(m_value);
}

std::optional<AvatarGender> AvatarGender::fromRawValue(QStringView rawValue)
{
    return rawValues.find(rawValue);
}

QList<AvatarGender> AvatarGender::allCases()
{
    return rawValues.all<AvatarGender>();
}

size_t qHash(AvatarGender gender, size_t seed) noexcept
{
    return qHash(gender.rawValue(), seed);
}
