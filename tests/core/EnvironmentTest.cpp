/*
 * Tests Environment, which reads build configuration from a JSON table of named keys with defaults
 * per key. A helper runs Environment::lookup on a one-key table to show which stored values count.
 * ScopedValues installs a table for one test and clears it again on exit. Further tests cover
 * accessor defaults, lowercased digests, trailing slashes dropped from base addresses, every key
 * being present in the compiled table, and the process ending on a bad or missing key.
 */
#include "core/Environment.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
using Key = Environment::Key;

// Installs a configuration table for one test.
struct ScopedValues
{
    explicit ScopedValues(const QJsonObject &values) { Environment::setValuesForTesting(values); }
    ~ScopedValues() { Environment::setValuesForTesting(std::nullopt); }
};

// The table holds the key only when stored is defined. If lookup throws, the error must be
// missingKey naming this key, and the helper then answers nullopt.
std::optional<QString> lookup(const QJsonValue &stored, const std::optional<QString> &fallback)
{
    QJsonObject values;
    if (!stored.isUndefined())
        values.insert(QStringLiteral("OAUTH_CALLBACK_SCHEME"), stored);
    try {
        return Environment::lookup(values, Key::OAUTH_CALLBACK_SCHEME, fallback);
    } catch (const EnvironmentError &error) {
        EXPECT_EQ(error.kind(), EnvironmentError::Kind::missingKey);
        EXPECT_EQ(error.value(), QStringLiteral("OAUTH_CALLBACK_SCHEME"));
        return std::nullopt;
    }
}
} // namespace

TEST(EnvironmentTest, ValueCountsOnlyWhenANonEmptyTextWithoutUnexpandedSetting)
{
    const QString fallback = QStringLiteral("murrowvane");
    struct Case
    {
        QJsonValue stored;
        std::optional<QString> withDefault;
        std::optional<QString> withoutDefault;
    };
    // Empty text, text holding $(...) anywhere, and non-text JSON do not count, so the fallback or
    // nullopt is returned. Whitespace-only text, and a $ not directly followed by a parenthesis,
    // count and come back unchanged.
    const Case cases[] = {
        {QJsonValue(QJsonValue::Undefined), fallback, std::nullopt},
        {QStringLiteral(""), fallback, std::nullopt},
        {QStringLiteral("$(OAUTH_CALLBACK_SCHEME)"), fallback, std::nullopt},
        {QStringLiteral("http://x/$(API)/y"), fallback, std::nullopt},
        {QJsonValue(42), fallback, std::nullopt},
        {QJsonValue(true), fallback, std::nullopt},
        {QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("   ")},
        {QStringLiteral("other-scheme"), QStringLiteral("other-scheme"), QStringLiteral("other-scheme")},
        {QStringLiteral("$ (not a setting)"), QStringLiteral("$ (not a setting)"), QStringLiteral("$ (not a setting)")},
    };
    for (const Case &c : cases) {
        // Labels failures with the stored value as text; undefined and non-text values give
        // whatever toVariant().toString() makes of them.
        SCOPED_TRACE(c.stored.toVariant().toString().toStdString());
        EXPECT_EQ(lookup(c.stored, fallback), c.withDefault);
        EXPECT_EQ(lookup(c.stored, std::nullopt), c.withoutDefault);
    }
}

TEST(EnvironmentTest, AccessorsUseTheirDefaults)
{
    // An empty minimum version and an unexpanded scheme both give the accessors' defaults. Keys
    // missing from the table also use defaults, empty text for the telemetry endpoint.
    // API_BASE_URL has no default, so reading it throws.
    ScopedValues values({{QStringLiteral("NODE_MIN_VERSION"), QStringLiteral("")},
                         {QStringLiteral("OAUTH_CALLBACK_SCHEME"), QStringLiteral("$(SCHEME)")}});
    EXPECT_EQ(Environment::oauthCallbackScheme(), QStringLiteral("murrowvane"));
    EXPECT_EQ(Environment::nodeMinVersion(), QStringLiteral("18.0.0"));
    EXPECT_EQ(Environment::telemetryEndpointURL(), QString());
    EXPECT_EQ(Environment::nodeArm64TarballURL(),
              QUrl(QStringLiteral("https://nodejs.org/dist/v24.11.1/node-v24.11.1-linux-arm64.tar.gz")));
    EXPECT_EQ(Environment::nodeX86_64TarballURL(),
              QUrl(QStringLiteral("https://nodejs.org/dist/v24.11.1/node-v24.11.1-linux-x64.tar.gz")));
    // The default archives' digests, from the release's SHASUMS256.txt.
    EXPECT_EQ(Environment::nodeArm64TarballSHA256(),
              QStringLiteral("0dc93ec5c798b0d347f068db6d205d03dea9a71765e6a53922b682b91265d71f"));
    EXPECT_EQ(Environment::nodeX86_64TarballSHA256(),
              QStringLiteral("58a5ff5cc8f2200e458bea22e329d5c1994aa1b111d499ca46ec2411d58239ca"));
    EXPECT_THROW(Environment::value(Key::API_BASE_URL), EnvironmentError);
}

TEST(EnvironmentTest, AccessorsReturnConfiguredTextUnchanged)
{
    ScopedValues values({{QStringLiteral("NODE_MIN_VERSION"), QStringLiteral("20.1.0")},
                         {QStringLiteral("AVATAR_CREATOR_BASE_URL"), QStringLiteral("https://{subdomain}.example/")},
                         {QStringLiteral("NODE_X86_64_TARBALL_SHA256"), QString(64, u'A')}});
    EXPECT_EQ(Environment::nodeMinVersion(), QStringLiteral("20.1.0"));
    // The digest comes back lowercased: 64 uppercase A read as 64 lowercase a.
    EXPECT_EQ(Environment::nodeX86_64TarballSHA256(), QString(64, u'a'));
    EXPECT_EQ(Environment::avatarCreatorBaseURL(), QStringLiteral("https://{subdomain}.example/"));
}

// Clients append "/path" to the base addresses: each is read without its
// trailing slashes, once, here.
TEST(EnvironmentTest, BaseAddressesLoseTheirTrailingSlashes)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://host.example:1", "http://host.example:1"},
        {"http://host.example:1/", "http://host.example:1"},
        {"https://host.example/api//", "https://host.example/api"},
        {"https://host.example/a/b", "https://host.example/a/b"},
    };
    // Each case installs its own table inside the loop, so every configured address is read
    // afresh.
    for (const auto &[configured, read] : cases) {
        SCOPED_TRACE(configured);
        ScopedValues values({{QStringLiteral("API_BASE_URL"), QString::fromLatin1(configured)},
                             {QStringLiteral("AVATAR_SERVICE_API_URL"), QString::fromLatin1(configured)},
                             {QStringLiteral("AVATAR_MODELS_BASE_URL"), QString::fromLatin1(configured)}});
        EXPECT_EQ(Environment::apiBaseURL(), QString::fromLatin1(read));
        EXPECT_EQ(Environment::avatarServiceAPIURL(), QString::fromLatin1(read));
        EXPECT_EQ(Environment::avatarModelsBaseURL(), QString::fromLatin1(read));
    }
}

TEST(EnvironmentTest, CompiledConfigurationHoldsTheBuildsValues)
{
    // The CONFIGURED_ macros come from the build. The loop checks that each key from 0 through
    // UPDATE_FEED_URL has an entry in the compiled table.
    EXPECT_EQ(Environment::apiBaseURL(), QStringLiteral(CONFIGURED_API_BASE_URL));
    EXPECT_EQ(Environment::avatarCreatorBaseURL(), QStringLiteral(CONFIGURED_AVATAR_CREATOR_BASE_URL));
    EXPECT_FALSE(Environment::telemetryAppID().isEmpty());
    for (int i = 0; i <= int(Key::UPDATE_FEED_URL); ++i)
        EXPECT_TRUE(Environment::values().contains(Environment::keyText(Key(i)))) << i;
}

TEST(EnvironmentDeathTest, ArchiveKeyThatIsNotAURLStopsTheProcess)
{
    // The threadsafe style runs each death statement in a freshly started copy of the test binary,
    // so the tables set inside only affect that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An archive address containing a space is not a URL, and reading it ends the process with
    // this message.
    EXPECT_DEATH(
        {
            Environment::setValuesForTesting(QJsonObject{{QStringLiteral("NODE_ARM64_TARBALL_URL"),
                                                          QStringLiteral("http://exa mple/node.tar.gz")}});
            Environment::nodeArm64TarballURL();
        },
        "not a URL: http://exa mple/node.tar.gz");
    // With an empty table API_BASE_URL is missing, and the accessor ends the process where
    // Environment::value threw.
    EXPECT_DEATH(
        {
            Environment::setValuesForTesting(QJsonObject{});
            Environment::apiBaseURL();
        },
        "Missing configuration key API_BASE_URL");
}
