/*
 * Gives each Language case its locale identifier and English display name from two tables kept in
 * Case order, and parses identifiers back.
 */
#include "Language.h"

#include "platform/RawValueTable.h"

namespace {
constexpr RawValueTable<Language::Case, 16> rawValues({
    u"", u"zh-CN", u"de-DE", u"en-IE", u"en-US", u"es-MX", u"es-ES", u"fr-FR",
    u"it-IT", u"ja-JP", u"ko-KR", u"pt-BR", u"pt-PT", u"tr-TR", u"ru-RU", u"uk-UA",
});

// Read only through text(); its positions match rawValues, e.g. PORTUGAL_BRAZIL gives "pt-BR"
// there and "Portuguese (Brazil)" here.
constexpr RawValueTable<Language::Case, 16> displayNames({
    u"System Default", u"Chinese", u"German", u"English (Ireland)", u"English", u"Spanish (Mexico)",
    u"Spanish", u"French", u"Italian", u"Japanese", u"Korean", u"Portuguese (Brazil)", u"Portuguese",
    u"Turkish", u"Russian", u"Ukrainian",
});
} // namespace

QString Language::rawValue() const
{
    return rawValues.text(m_value);
}

QString Language::displayName() const
{
    return displayNames.text(m_value);
}

std::optional<Language> Language::fromRawValue(QStringView rawValue)
{
    return rawValues.find(rawValue);
}

QList<Language> Language::allCases()
{
    return rawValues.all<Language>();
}
