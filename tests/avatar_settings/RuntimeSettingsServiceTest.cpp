/*
 * These tests check AvatarRuntimeSettingsService and its update and response records. The records
 * are checked on their own for encoding and decoding. The service is run against the local backend
 * for real round trips and injected faults, and against a scripted server to see each outgoing
 * request and to send replies the backend never gives. operations() puts the five calls in one
 * list so the refusal and token checks run over each of them.
 */
#include "AvatarSettingsFixture.h"

#include "persona/ScriptedServer.h"

#include "avatar_settings/AvatarSettingsResponse.h"
#include "avatar_settings/AvatarSettingsUpdateRequest.h"
#include "backend/AuthError.h"

namespace {
// The body has all seven keys plus an unknown "extra". Decoding ignores "extra", and re-encoding
// leaves it out.
const QByteArray settingsBody = R"({"avatar_id":7,"use_persona_profile":false,"use_dynamic_tone":true,
    "use_relationships":false,"use_memory":true,"use_topic_blocking":false,"use_auto_evaluation":true,"extra":1})";

using Call = std::function<QCoro::Task<>(const AvatarRuntimeSettingsService &, const QString &)>;

// The five operations, each as a call whose result is dropped.
const std::vector<std::pair<const char *, Call>> &operations()
{
    // The list is built once. Fetch and update are wrapped in coroutines that await the call and
    // drop its record; the three resets are passed through as they are.
    static const std::vector<std::pair<const char *, Call>> calls{
        {"fetch", [](const AvatarRuntimeSettingsService &s, const QString &id) -> QCoro::Task<> {
             co_await s.fetchSettings(id);
         }},
        {"update", [](const AvatarRuntimeSettingsService &s, const QString &id) -> QCoro::Task<> {
             AvatarSettingsUpdateRequest request;
             request.use_memory = false;
             co_await s.updateSettings(id, request);
         }},
        {"reset relationship", [](const AvatarRuntimeSettingsService &s, const QString &id) { return s.resetRelationship(id); }},
        {"reset tone", [](const AvatarRuntimeSettingsService &s, const QString &id) { return s.resetTone(id); }},
        {"reset memory", [](const AvatarRuntimeSettingsService &s, const QString &id) { return s.resetMemory(id); }},
    };
    return calls;
}

// The client against a scripted server, for statuses and bodies the local
// backend never sends, and to see exactly what goes out.
class RuntimeSettingsRepliesTest : public ScriptedServerTest
{
protected:
    // The service points at the scripted server, whose requests list records everything it
    // receives.
    AvatarRuntimeSettingsService service{server.baseURL()};
};

using RuntimeSettingsServiceTest = AvatarSettingsTest;
} // namespace

TEST(AvatarSettingsRecordsTest, TheUpdateCarriesOnlyTheSwitchesThatAreSet)
{
    AvatarSettingsUpdateRequest request;
    // Unset switches are left out of the JSON, so an empty request encodes as "{}". A null decodes
    // as unset, and a string where a bool belongs throws.
    EXPECT_EQ(request.encode(), QByteArray("{}"));
    request.use_memory = false;
    request.use_topic_blocking = true;
    EXPECT_EQ(request.encode(), QByteArray(R"({"use_memory":false,"use_topic_blocking":true})"));
    EXPECT_EQ(AvatarSettingsUpdateRequest::decode(request.encode()), request);
    EXPECT_EQ(AvatarSettingsUpdateRequest::decode(R"({"use_memory":null})"), AvatarSettingsUpdateRequest());
    EXPECT_THROW(AvatarSettingsUpdateRequest::decode(R"({"use_memory":"no"})"), DecodingError);

    const AvatarSettingsResponse settings = AvatarSettingsResponse::decode(settingsBody);
    EXPECT_EQ(settings.avatar_id, 7);
    EXPECT_FALSE(settings.use_persona_profile);
    EXPECT_TRUE(settings.use_memory);
    EXPECT_FALSE(settings.use_topic_blocking);
    // The encoded keys come out in alphabetical order, whatever their order in the body.
    EXPECT_EQ(settings.encode(), QByteArray(R"({"avatar_id":7,"use_auto_evaluation":true,"use_dynamic_tone":true,)"
                                             R"("use_memory":true,"use_persona_profile":false,)"
                                             R"("use_relationships":false,"use_topic_blocking":false})"));
    // Every key is required, with its type.
    for (const char *broken : {R"({"use_persona_profile":true})", R"({"avatar_id":1.5})",
                               R"({"avatar_id":1,"use_persona_profile":true,"use_dynamic_tone":true,"use_relationships":true,
                                   "use_memory":null,"use_topic_blocking":true,"use_auto_evaluation":true})",
                               R"({"avatar_id":1,"use_persona_profile":1,"use_dynamic_tone":true,"use_relationships":true,
                                   "use_memory":true,"use_topic_blocking":true,"use_auto_evaluation":true})",
                               "[]"})
        EXPECT_THROW(AvatarSettingsResponse::decode(broken), DecodingError) << broken;
}

TEST_F(RuntimeSettingsServiceTest, TheSwitchesAreReadWrittenAndReset)
{
    addAvatar(QStringLiteral("avatar-1"));
    const AvatarRuntimeSettingsService service(backend.baseUrlText());
    const AvatarSettingsResponse initial = awaitTask(service.fetchSettings(QStringLiteral("avatar-1")));
    // The settings carry the backend's numeric id for the avatar, not the library's string id.
    EXPECT_EQ(initial.avatar_id, backendId(QStringLiteral("avatar-1")));
    EXPECT_TRUE(initial.use_relationships);

    AvatarSettingsUpdateRequest request;
    request.use_relationships = false;
    request.use_memory = false;
    const AvatarSettingsResponse updated = awaitTask(service.updateSettings(QStringLiteral("avatar-1"), request));
    EXPECT_FALSE(updated.use_relationships);
    EXPECT_FALSE(updated.use_memory);
    EXPECT_EQ(updated.use_persona_profile, initial.use_persona_profile); // not sent, kept
    // A fresh fetch must equal the update's reply, which shows the change was stored.
    EXPECT_EQ(awaitTask(service.fetchSettings(QStringLiteral("avatar-1"))), updated);

    // A relationship and a memory are created first, so the resets have something to clear; only
    // the relationship and memory results are checked.
    befriend(QStringLiteral("avatar-1"));
    companion().remember(backendId(QStringLiteral("avatar-1")), QStringLiteral("name"), QStringLiteral("Ada"));
    awaitTask(service.resetRelationship(QStringLiteral("avatar-1")));
    awaitTask(service.resetTone(QStringLiteral("avatar-1")));
    awaitTask(service.resetMemory(QStringLiteral("avatar-1")));
    EXPECT_FALSE(companion().relationship(backendId(QStringLiteral("avatar-1"))));
    EXPECT_TRUE(companion().memories(backendId(QStringLiteral("avatar-1"))).isEmpty());
}

TEST_F(RuntimeSettingsServiceTest, RefusalsAndExpiredSessions)
{
    addAvatar(QStringLiteral("avatar-1"));
    const AvatarRuntimeSettingsService service(backend.baseUrlText());
    for (const auto &[name, call] : operations()) {
        SCOPED_TRACE(name);
        // Per the comment below, the ":1" makes the fault apply to one reply. A 500 from the
        // server is reported as an invalid response.
        backend.setFault(QStringLiteral("/avatar-settings/*=500:1"));
        EXPECT_EQ(personaFailure(call(service, QStringLiteral("avatar-1"))), PersonaError::Kind::invalidResponse);
        // Someone else's avatar, or none at all: the backend's 404.
        EXPECT_EQ(personaFailure(call(service, QStringLiteral("nobody"))), PersonaError::Kind::invalidResponse);
        // One 401: the session renews its tokens and the call goes through.
        backend.setFault(QStringLiteral("/avatar-settings/*=401:1"));
        EXPECT_NO_THROW(awaitTask(call(service, QStringLiteral("avatar-1"))));
    }
    // A 401 that renewing does not cure is the session's own failure.
    backend.setFault(QStringLiteral("/avatar-settings/*=401"));
    EXPECT_THROW(awaitTask(service.fetchSettings(QStringLiteral("avatar-1"))), AuthError);
}

TEST_F(RuntimeSettingsRepliesTest, WithoutATokenNothingIsSent)
{
    // With the tokens cleared, each call must fail as not authenticated before anything reaches
    // the server.
    awaitTask(TokenStore::clear());
    for (const auto &[name, call] : operations())
        EXPECT_EQ(personaFailure(call(service, QStringLiteral("a1"))), PersonaError::Kind::notAuthenticated) << name;
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(RuntimeSettingsRepliesTest, RequestsCarryTheTokenAndOnlyTheUpdateHasABody)
{
    server.reply("GET", QStringLiteral("/avatar-settings/a1"), 200, settingsBody);
    server.reply("PUT", QStringLiteral("/avatar-settings/a1"), 200, settingsBody);
    server.reply("POST", QStringLiteral("/avatar-settings/a1/reset-tone"), 200, R"({"status":"ok"})");
    awaitTask(service.fetchSettings(QStringLiteral("a1")));
    AvatarSettingsUpdateRequest all;
    // The chained assignments set all six switches, so the update body must hold six keys.
    all.use_persona_profile = all.use_dynamic_tone = all.use_relationships = true;
    all.use_memory = all.use_topic_blocking = all.use_auto_evaluation = false;
    awaitTask(service.updateSettings(QStringLiteral("a1"), all));
    awaitTask(service.resetTone(QStringLiteral("a1")));

    ASSERT_EQ(server.requests.size(), 3);
    for (const ScriptedServer::Request &request : server.requests) {
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer access"));
        EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
        EXPECT_FALSE(request.header("X-Device-Key").isEmpty());
    }
    // Only the PUT has a JSON Content-Type and body. The GET and the reset POST carry neither.
    EXPECT_FALSE(server.requests[0].hasHeader("Content-Type"));
    EXPECT_EQ(server.requests[1].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests[1].body).object().size(), 6);
    EXPECT_EQ(AvatarSettingsUpdateRequest::decode(server.requests[1].body), all);
    EXPECT_EQ(server.requests[2].method, QByteArray("POST"));
    EXPECT_TRUE(server.requests[2].body.isEmpty());
    EXPECT_FALSE(server.requests[2].hasHeader("Content-Type"));
}

TEST_F(RuntimeSettingsRepliesTest, AddressesAndRepliesThatAreNotTheRecord)
{
    // The base URL is used as it is (the doubled slash reaches the same
    // route); the id stays one path segment.
    AvatarRuntimeSettingsService slashed(server.baseURL() + QStringLiteral("/"));
    server.reply("GET", QStringLiteral("/avatar-settings/a1"), 200, settingsBody);
    EXPECT_EQ(awaitTask(slashed.fetchSettings(QStringLiteral("a1"))).avatar_id, 7);
    // Slash, space and question mark in the id are percent-encoded, so the id stays a single path
    // segment.
    server.reply("POST", QStringLiteral("/avatar-settings/a%2Fb%20c%3F/reset-memory"), 200, R"({"status":"ok"})");
    EXPECT_NO_THROW(awaitTask(service.resetMemory(QStringLiteral("a/b c?"))));
    // No avatar, no address.
    EXPECT_EQ(personaFailure(service.resetMemory(QString())), PersonaError::Kind::invalidURL);
    EXPECT_EQ(personaFailure(AvatarRuntimeSettingsService(QStringLiteral("not a url")).fetchSettings(QStringLiteral("a1"))),
              PersonaError::Kind::invalidURL);

    // 403 and 404 count as invalid responses even when the body is a valid record.
    for (const int status : {403, 404}) {
        server.reply("GET", QStringLiteral("/avatar-settings/a1"), status, settingsBody);
        EXPECT_EQ(personaFailure(service.fetchSettings(QStringLiteral("a1"))), PersonaError::Kind::invalidResponse)
            << status;
    }
    // Success statuses whose body is not the record.
    const std::pair<int, QByteArray> resets[] = {{204, {}}, {200, R"({"status":1})"}, {200, R"({})"}, {200, "ok"}};
    for (const auto &[status, body] : resets) {
        server.reply("POST", QStringLiteral("/avatar-settings/a1/reset-relationship"), status, body);
        EXPECT_THROW(awaitTask(service.resetRelationship(QStringLiteral("a1"))), DecodingError) << body.toStdString();
    }
    // An update reply that lacks most keys cannot decode as settings, so updateSettings throws.
    server.reply("PUT", QStringLiteral("/avatar-settings/a1"), 200, R"({"avatar_id":7})");
    EXPECT_THROW(awaitTask(service.updateSettings(QStringLiteral("a1"), {})), DecodingError);
}
