/*
 * Converts each render-quality case to its stored name and back, and lists all cases, through one
 * table in Case order.
 */
#include "RenderQualityMode.h"

#include "platform/RawValueTable.h"

namespace {
constexpr RawValueTable<RenderQualityMode::Case, 3> rawValues({u"economy", u"balanced", u"maximum"});
} // namespace

QString RenderQualityMode::rawValue() const
{
    return rawValues.text(m_value);
}

std::optional<RenderQualityMode> RenderQualityMode::fromRawValue(QStringView rawValue)
{
    return rawValues.find(rawValue);
}

QList<RenderQualityMode> RenderQualityMode::allCases()
{
    return rawValues.all<RenderQualityMode>();
}
