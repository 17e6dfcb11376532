/*
 * Checks the backend's plain records against literal JSON. It covers AuthUser, AuthTokens and
 * AvatarMetadata decoding, the ProfileUpdateRequest encoding, JsonReader's snake-case key
 * conversion and AuthError's messages. Each test builds values from text and compares either the
 * result or the DecodingError thrown, with no state shared between tests.
 */
#include "backend/AuthError.h"
#include "backend/AuthTokens.h"
#include "backend/AuthUser.h"
#include "backend/AvatarMetadata.h"
#include "backend/ProfileUpdateRequest.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// Catches only DecodingError and returns nullopt for it, so a table of bad inputs can each be
// checked with one EXPECT_FALSE. Any other exception still escapes and fails the test.
std::optional<AuthUser> user(const QByteArray &json)
{
    try {
        return AuthUser::decode(JsonReader::parse(json));
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}
} // namespace

TEST(RecordsTest, UserDecoding)
{
    // Unknown members such as extra are ignored, and optional members that are absent decode to
    // empty optionals.
    const auto minimal = user(R"({"id":"u1","name":"Ada","extra":[1,2]})");
    ASSERT_TRUE(minimal);
    EXPECT_FALSE(minimal->email || minimal->gender || minimal->birthDate || minimal->rpmUser);
    // An explicit null decodes like an absent member, both for a plain string and for the nested
    // rpmUser object.
    const auto nulls = user(R"({"id":"u1","name":"Ada","email":null,"rpmUser":null})");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->email || nulls->rpmUser);
    // A nested rpmUser object decodes into its own record when both of its members are present.
    const auto linked = user(R"({"id":"u1","name":"Ada","rpmUser":{"userId":"u1","rpmUserId":"r9"}})");
    ASSERT_TRUE(linked && linked->rpmUser);
    EXPECT_EQ(linked->rpmUser->rpmUserId, QStringLiteral("r9"));

    // Each entry must end in DecodingError for the helper to return nullopt. The entries are a
    // missing name, a numeric id, an rpmUser without rpmUserId, a numeric email, a top-level
    // array, text that is not JSON, and ids holding a path part or a space.
    for (const QByteArray &bad : {QByteArray(R"({"id":"u1"})"), QByteArray(R"({"id":7,"name":"Ada"})"),
                                 QByteArray(R"({"id":"u1","name":"Ada","rpmUser":{"userId":"u1"}})"),
                                 QByteArray(R"({"id":"u1","name":"Ada","email":5})"), QByteArray("[1]"),
                                 QByteArray("not json"),
                                 // An id that would escape its folder or key is refused.
                                 QByteArray(R"({"id":"../etc","name":"Ada"})"), QByteArray(R"({"id":"a b","name":"A"})")})
        EXPECT_FALSE(user(bad)) << bad.toStdString();
}

TEST(RecordsTest, ProfileCompleteness)
{
    // With name, gender and birth date filled and the other two optionals empty, the profile
    // counts as complete.
    AuthUser complete{QStringLiteral("u1"), QStringLiteral("Ada"), std::nullopt, QStringLiteral("female"),
                      QStringLiteral("1990-01-02"), std::nullopt};
    EXPECT_TRUE(complete.isProfileComplete());
    // Each copy loses one required member. The gender copy keeps an engaged but empty string,
    // which still counts as missing.
    AuthUser noGender = complete;
    noGender.gender = QString();
    AuthUser noBirthDate = complete;
    noBirthDate.birthDate.reset();
    AuthUser noName = complete;
    noName.name.clear();
    for (const AuthUser &incomplete : {noGender, noBirthDate, noName})
        EXPECT_FALSE(incomplete.isProfileComplete());
}

TEST(RecordsTest, ProfileUpdateLeavesOutMissingMembers)
{
    // Members left as nullopt are omitted rather than written as null, so a fully empty request
    // encodes as an empty object.
    EXPECT_EQ((ProfileUpdateRequest{QStringLiteral("Ada"), std::nullopt, std::nullopt}).toJson(), R"({"name":"Ada"})");
    EXPECT_EQ(ProfileUpdateRequest{}.toJson(), "{}");
}

TEST(RecordsTest, TokensNeedAllFourMembers)
{
    // Decoding succeeds only with all four members. expires_in here is a whole number of seconds.
    const AuthTokens tokens = AuthTokens::decode(
        JsonReader::parse(R"({"access_token":"a","refresh_token":"r","token_type":"bearer","expires_in":60})"));
    EXPECT_EQ(tokens, (AuthTokens{QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("bearer"), 60}));
    // A missing token_type is enough to throw.
    EXPECT_THROW(AuthTokens::decode(JsonReader::parse(R"({"access_token":"a","refresh_token":"r","expires_in":60})")),
                 DecodingError);
    // A fractional expires_in is rejected rather than truncated to 1.
    EXPECT_THROW(AuthTokens::decode(JsonReader::parse(
                     R"({"access_token":"a","refresh_token":"r","token_type":"b","expires_in":1.5})")),
                 DecodingError);
}

TEST(RecordsTest, SnakeCaseKeysBecomeCamelCase)
{
    // withKeysFromSnakeCase renames keys in nested objects too, so rpm_user_id inside rpm_user is
    // read as rpmUserId.
    const JsonReader reader = JsonReader::parse(R"({"birth_date":"d","rpm_user":{"user_id":"u","rpm_user_id":"r"},"_x_":1})")
                                  .withKeysFromSnakeCase();
    EXPECT_EQ(reader.string(u"birthDate"), QStringLiteral("d"));
    EXPECT_EQ(reader.object(u"rpmUser").string(u"rpmUserId"), QStringLiteral("r"));
    // A key with leading and trailing underscores keeps its raw spelling, as the contains check
    // shows.
    EXPECT_TRUE(reader.json().contains(QStringLiteral("_x_")));
}

TEST(RecordsTest, ErrorDescriptions)
{
    // Each factory fills its argument into a fixed message; the base URL message also points at
    // the API_BASE_URL setting.
    EXPECT_EQ(AuthError::invalidBaseURL(QStringLiteral("a b")).description(),
              QStringLiteral("Invalid base URL configuration: a b. Please check API_BASE_URL in environment settings."));
    EXPECT_EQ(AuthError::networkError(QStringLiteral("down")).description(), QStringLiteral("Network error: down"));
    EXPECT_EQ(AuthError::noTokensInResponse().description(), QStringLiteral("No tokens received in response"));
}

TEST(RecordsTest, AvatarMetadataDecoding)
{
    // Unlike AuthUser, AvatarMetadata::decode takes raw JSON text directly. Only id is required.
    const AvatarMetadata minimal = AvatarMetadata::decode(R"({"id":"a1"})");
    EXPECT_EQ(minimal.id, QStringLiteral("a1"));
    EXPECT_FALSE(minimal.partner || minimal.outfitVersion || minimal.assets || minimal.updatedAt);
    const AvatarMetadata full = AvatarMetadata::decode(
        R"({"id":"a1","bodyType":"fullbody","outfitVersion":2,"updatedAt":"2024-05-01T10:00:00Z",
            "assets":{"hair":{"id":"h1","name":"Bob"}}})");
    EXPECT_EQ(full.outfitVersion, 2);
    // Assets decode to a map keyed by slot name, read here with value.
    EXPECT_EQ(full.assets->value(QStringLiteral("hair")).name, QStringLiteral("Bob"));
    // A missing top-level id throws, and so does an asset entry without its own id, so nested
    // entries are checked too.
    EXPECT_THROW(AvatarMetadata::decode(R"({"gender":"male"})"), DecodingError);
    EXPECT_THROW(AvatarMetadata::decode(R"({"id":"a1","assets":{"hair":{"name":"Bob"}}})"), DecodingError);
}
