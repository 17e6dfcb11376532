/*
 * Checks the language, render quality, body type and gender vocabularies: the order and count of
 * their cases, their raw values and display names, and that a raw value parses only on an exact
 * match, letter case included, giving an empty optional otherwise.
 */
#include "core/BodyType.h"
#include "core/Gender.h"
#include "core/Language.h"
#include "core/RenderQualityMode.h"

#include <gtest/gtest.h>

TEST(VocabularyTest, LanguagesInOrderWithRawValuesAndNames)
{
    const QList<Language> all = Language::allCases();
    ASSERT_EQ(all.size(), 16);
    EXPECT_EQ(all.first().rawValue(), QString());
    EXPECT_EQ(all.first().displayName(), QStringLiteral("System Default"));
    EXPECT_EQ(all[1].rawValue(), QStringLiteral("zh-CN"));
    EXPECT_EQ(Language(Language::PORTUGAL_BRAZIL).displayName(), QStringLiteral("Portuguese (Brazil)"));
    EXPECT_EQ(Language(Language::PORTUGESE).rawValue(), QStringLiteral("pt-PT"));
    EXPECT_EQ(all.last().rawValue(), QStringLiteral("uk-UA"));
    // Every case's raw value parses back to that same case, so no two cases share a raw value.
    for (const Language &language : all)
        EXPECT_EQ(Language::fromRawValue(language.rawValue())->value(), language.value());
}

TEST(VocabularyTest, RawValuesMatchExactly)
{
    EXPECT_EQ(Language::fromRawValue(u"")->value(), Language::DEFAULT);
    // Only full tags match: a bare language code, or a full tag in other letter case, gives no
    // case.
    EXPECT_FALSE(Language::fromRawValue(u"en"));
    EXPECT_FALSE(Language::fromRawValue(u"EN-us"));
    EXPECT_EQ(RenderQualityMode::fromRawValue(u"maximum")->value(), RenderQualityMode::maximum);
    EXPECT_FALSE(RenderQualityMode::fromRawValue(u"Balanced"));
    EXPECT_FALSE(RenderQualityMode::fromRawValue(u"high"));
    // For body type the empty raw value stands for the selectable case, as it does for the default
    // language.
    EXPECT_EQ(BodyType::fromRawValue(u"")->value(), BodyType::SELECTABLE);
    EXPECT_EQ(BodyType(BodyType::HALFBODY).rawValue(), QStringLiteral("halfbody"));
    EXPECT_EQ(Gender::fromRawValue(u"female")->value(), Gender::FEMALE);
    EXPECT_FALSE(Gender::fromRawValue(u"Female"));
    EXPECT_EQ(RenderQualityMode::allCases().size(), 3);
    // The first render quality case, by id, is economy.
    EXPECT_EQ(RenderQualityMode::allCases().first().id(), QStringLiteral("economy"));
}
