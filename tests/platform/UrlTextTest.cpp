/*
 * Pins UrlText's three checks by example: which ids pass isSafeId, how encodedQueryValue escapes
 * the characters that would end or split a query item, and which malformed URLs parse rejects.
 */
#include "platform/UrlText.h"

#include <gtest/gtest.h>

TEST(UrlTextTest, SafeIdsArePlainLettersDigitsDashAndUnderscore)
{
    for (const char *id : {"a1", "64f1a2b3c4d5e6f7a8b9c0d1", "user_1-A"})
        EXPECT_TRUE(UrlText::isSafeId(QString::fromLatin1(id))) << id;
    for (const char *id : {"", "a b", "../x", "a/b", "a?b", "a&b=c", "a.b", "é"})
        EXPECT_FALSE(UrlText::isSafeId(QString::fromUtf8(id))) << id;
}

TEST(UrlTextTest, QueryValuesCannotBreakOutOfTheirItem)
{
    EXPECT_EQ(UrlText::encodedQueryValue(QStringLiteral("abc-_.~,:")), QStringLiteral("abc-_.~,:"));
    // Space, &, =, #, + and % each become their percent form, while the characters kept in the
    // line above pass through unchanged.
    EXPECT_EQ(UrlText::encodedQueryValue(QStringLiteral("a b&c=d#e+f%")), QStringLiteral("a%20b%26c%3Dd%23e%2Bf%25"));
}

TEST(UrlTextTest, ParseIsStrict)
{
    EXPECT_TRUE(UrlText::parse(QStringLiteral("http://127.0.0.1:8765/rpm")));
    EXPECT_FALSE(UrlText::parse(QStringLiteral("http://bad host/")));
    EXPECT_FALSE(UrlText::parse(QStringLiteral("http://x/a b")));
}
