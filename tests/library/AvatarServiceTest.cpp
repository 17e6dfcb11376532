/*
 * Exercises the avatar client against the local backend as a signed-in user. One test runs a full
 * round trip: create, rename, make active, list, overview and delete. Another maps HTTP failures,
 * ids with path characters and an unparseable base address onto the client's error kinds. A last
 * test decodes and encodes the backend's JSON records without any network. failureKind awaits a
 * task and reports which AvatarError kind it threw.
 */
#include "LibraryFixture.h"

#include "library/AvatarService.h"

#include "backend/AuthError.h"
#include "platform/JsonReader.h"

namespace {
class AvatarServiceTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the backend is up before signing in and building the
        // service.
        LibraryTest::SetUp();
        // Signing in stores the user's token, which the service's authorized requests use.
        user = signIn();
        service = AvatarService::fromEnvironment();
    }

    template<typename T>
    AvatarError::Kind failureKind(QCoro::Task<T> task)
    {
        // Only AvatarError is caught; any other exception, such as AuthError, propagates and fails
        // the test on its own.
        try {
            awaitTask(std::move(task));
        } catch (const AvatarError &error) {
            return error.kind();
        }
        // A task that completes without throwing is a failure. networkError is returned only so
        // the caller's comparison still has a value.
        ADD_FAILURE() << "no AvatarError";
        return AvatarError::Kind::networkError;
    }

    StoredAvatar avatar(const QString &avatarId, AvatarGender gender) const
    {
        StoredAvatar record;
        // A fresh random id for each record; the gender and avatar id come from the caller.
        record.id = QUuid::createUuid();
        record.avatarId = avatarId;
        record.gender = gender;
        return record;
    }

    // Built with an empty address, then replaced in SetUp by the service made from the
    // environment.
    AvatarService service{QString()};
    TestBackend::User user;
};
} // namespace

TEST_F(AvatarServiceTest, CreateUpdateListAndOverview)
{
    const AvatarResponse created = awaitTask(service.createAvatar(avatar(QStringLiteral("abc"), AvatarGender::universal)));
    EXPECT_EQ(created.rpm_avatar_id, QStringLiteral("abc"));
    EXPECT_EQ(created.gender, QStringLiteral("universal"));
    // name is an optional that stays empty until a rename sets it.
    EXPECT_FALSE(created.name);

    AvatarUpdateRequest rename;
    rename.name = QStringLiteral("Ada");
    EXPECT_EQ(rename.encode(), QByteArray(R"({"name":"Ada"})"));
    // Unset fields are left out of the body, so a default request encodes as an empty object.
    EXPECT_EQ(AvatarUpdateRequest().encode(), QByteArray("{}"));
    const AvatarResponse renamed = awaitTask(service.updateAvatar(QStringLiteral("abc"), rename));
    EXPECT_EQ(renamed.name, QStringLiteral("Ada"));
    EXPECT_EQ(renamed.gender, QStringLiteral("universal"));

    const AvatarResponse active = awaitTask(service.setActiveAvatar(QStringLiteral("abc")));
    EXPECT_TRUE(active.is_active);
    const QList<AvatarResponse> list = awaitTask(service.listAvatars());
    ASSERT_EQ(list.size(), 1);
    // The listed avatar equals, field for field, the response from making it active.
    EXPECT_EQ(list.first(), active);
    const QList<AvatarOverviewResponse> overview = awaitTask(service.fetchOverview());
    ASSERT_EQ(overview.size(), 1);
    EXPECT_EQ(overview.first().avatar.rpm_avatar_id, QStringLiteral("abc"));

    awaitTask(service.deleteAvatar(QStringLiteral("abc")));
    EXPECT_TRUE(awaitTask(service.listAvatars()).isEmpty());
}

TEST_F(AvatarServiceTest, StatusesBecomeTheClientsErrors)
{
    EXPECT_EQ(failureKind(service.deleteAvatar(QStringLiteral("missing"))), AvatarError::Kind::notFound);
    EXPECT_EQ(failureKind(service.setActiveAvatar(QStringLiteral("missing"))), AvatarError::Kind::notFound);
    EXPECT_EQ(failureKind(service.updateAvatar(QStringLiteral("missing"), {})), AvatarError::Kind::notFound);
    // Ids are sent percent-encoded: this one names no avatar, not another route.
    EXPECT_EQ(failureKind(service.deleteAvatar(QStringLiteral("../users/me"))), AvatarError::Kind::notFound);
    // Each of the next two calls meets one failing GET on an avatars path, and a 500 maps to
    // invalidResponse.
    backend.setFault(QStringLiteral("GET /avatars*=500:2"));
    EXPECT_EQ(failureKind(service.listAvatars()), AvatarError::Kind::invalidResponse);
    EXPECT_EQ(failureKind(service.fetchOverview()), AvatarError::Kind::invalidResponse);
    // A base address that cannot be parsed fails before any request, as invalidURL.
    EXPECT_EQ(failureKind(AvatarService(QStringLiteral("not a url")).listAvatars()), AvatarError::Kind::invalidURL);

    // The authorized request's own failures pass through unchanged.
    awaitTask(TokenStore::clear());
    EXPECT_THROW(awaitTask(service.listAvatars()), AuthError);
}

TEST(AvatarRecordsTest, DecodeTheBackendsRecords)
{
    const QByteArray record = R"({"id":7,"user_id":"u","rpm_avatar_id":"abc","gender":"male","is_active":true,)"
                              R"("created_at":"c","updated_at":"u","name":null})";
    const AvatarResponse avatar = AvatarResponse::decode(record);
    EXPECT_EQ(avatar.id, 7);
    EXPECT_FALSE(avatar.name);
    // A copy of the record without is_active; a single such entry makes the whole list decode
    // throw.
    QByteArray withoutActive = record;
    withoutActive.replace("\"is_active\":true,", "");
    EXPECT_THROW(AvatarResponse::decodeList("[" + record + "," + withoutActive + "]"), DecodingError);

    // Records without persona_summary or relationship decode them as empty optionals. When
    // present, missing inner fields such as preset_key and last_conflict_at are empty too.
    const QList<AvatarOverviewResponse> overview = AvatarOverviewResponse::decodeList(
        "[{\"avatar\":" + record + "},{\"avatar\":" + record
        + R"(,"persona_summary":{"archetype":"mentor","is_custom":false},)"
          R"("relationship":{"closeness":0.5,"trust":0.25,"interaction_score":3,"stage":"new_friend","in_conflict":false}}])");
    ASSERT_EQ(overview.size(), 2);
    EXPECT_FALSE(overview[0].persona_summary);
    EXPECT_FALSE(overview[0].relationship);
    EXPECT_EQ(overview[1].persona_summary->archetype, QStringLiteral("mentor"));
    EXPECT_FALSE(overview[1].persona_summary->preset_key);
    EXPECT_EQ(overview[1].relationship->trust, 0.25);
    EXPECT_FALSE(overview[1].relationship->last_conflict_at);

    StoredAvatar stored;
    stored.avatarId = QStringLiteral("abc");
    // A default StoredAvatar encodes its gender as universal, and only gender and the avatar id
    // are sent.
    EXPECT_EQ(AvatarCreateRequest::from(stored).encode(), QByteArray(R"({"gender":"universal","rpm_avatar_id":"abc"})"));
}
