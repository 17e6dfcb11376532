/*
 * Tests PersonaProfileService two ways. PersonaTest runs it against the local backend through the
 * preset, dictionary, avatar profile and shared profile workflows, using fault strings to make
 * chosen routes fail. PersonaServiceRepliesTest points it at a scripted server that answers a
 * method and path with a fixed status and body. That second fixture pins down how statuses, empty
 * or undecodable bodies and bad inputs become PersonaError kinds, and what the client actually
 * puts on the wire. customPersona supplies a full custom request, and profileBody supplies a
 * minimal valid profile reply.
 */
#include "PersonaFixture.h"
#include "ScriptedServer.h"

#include "backend/AuthError.h"

namespace {
// A custom persona with every tone but friendliness set, one interest and one blocked topic; tests
// reuse it under different archetype names.
PersonaProfileUpdateRequest customPersona(const QString &name)
{
    PersonaProfileUpdateRequest request;
    request.archetype = name;
    request.is_custom = true;
    request.interests = {QStringLiteral("Chess")};
    request.background = QStringLiteral("Plays the long game.");
    request.msg_length = QStringLiteral("short");
    request.initiative = QStringLiteral("high");
    request.self_disclosure = QStringLiteral("often");
    request.addressing_style = QStringLiteral("you");
    request.topic_blocked = {QStringLiteral("Politics")};
    request.tone_warmth = 0.85;
    request.tone_energy = 0.2;
    request.tone_humor_level = 0.5;
    request.tone_emoji_freq = 0.5;
    return request;
}

// Holds every required profile member, so it decodes as a 200 reply; tests strip one key from it
// to see decoding fail.
const QByteArray profileBody = R"({"id":"p","avatar_id":1,"archetype":"A","is_custom":true,"core_traits":[],
    "interests":[],"msg_length":"short","initiative":"low","self_disclosure":"never","addressing_style":"you",
    "topic_blocked":[],"tone_friendliness":0.5,"tone_warmth":0.5,"tone_energy":0.5,"tone_humor_level":0.5,
    "tone_emoji_freq":0.5,"created_at":"c","updated_at":"u"})";

// The persona client against a scripted server, for statuses and bodies the
// local backend never sends.
class PersonaServiceRepliesTest : public ScriptedServerTest
{
protected:
    template<typename T>
    static PersonaError::Kind failure(QCoro::Task<T> task)
    {
        return personaFailure(std::move(task));
    }

    PersonaProfileService service{server.baseURL()};
};
} // namespace

TEST_F(PersonaTest, PresetsAreFetchedOnceAndDictionariesEveryTime)
{
    const QList<PersonaPreset> presets = awaitTask(service->fetchPresets());
    // The backend serves at least four presets, and supportive_friend comes first.
    ASSERT_GE(presets.size(), 4);
    EXPECT_EQ(presets.first().id, QStringLiteral("supportive_friend"));
    EXPECT_EQ(presets.first().displayName, QStringLiteral("Supportive Friend"));
    // Cached: the backend's failure no longer matters.
    backend.setFault(QStringLiteral("/persona/presets=500"));
    EXPECT_EQ(awaitTask(service->fetchPresets()), presets);
    EXPECT_EQ(service->cachedPresets(), presets);

    const PersonaDictionariesResponse dictionaries = awaitTask(service->fetchDictionaries());
    EXPECT_FALSE(dictionaries.interest_categories.isEmpty());
    EXPECT_EQ(dictionaries.tone_levels.size(), 3);
    // A failed fetch falls back to the last good one; without one it fails.
    backend.setFault(QStringLiteral("/persona/dictionaries=500:1"));
    EXPECT_EQ(awaitTask(service->fetchDictionaries()), dictionaries);
    // A dropped connection falls back to the cached dictionaries just as a 500 does.
    backend.setFault(QStringLiteral("/persona/dictionaries=drop:1"));
    EXPECT_EQ(awaitTask(service->fetchDictionaries()), dictionaries);
    // A new service has no cache of its own, so the same one-shot fault surfaces as networkError
    // and leaves cachedDictionaries empty.
    PersonaProfileService fresh(backend.baseUrlText());
    backend.setFault(QStringLiteral("/persona/dictionaries=500:1"));
    EXPECT_EQ(failure(fresh.fetchDictionaries()), PersonaError::Kind::networkError);
    EXPECT_FALSE(fresh.cachedDictionaries());
    EXPECT_EQ(awaitTask(fresh.fetchDictionaries()), dictionaries);
}

TEST_F(PersonaTest, AvatarProfilesAreAssignedWrittenAndDeleted)
{
    // fetchProfile returns an optional, and a missing profile yields an empty one.
    EXPECT_FALSE(awaitTask(service->fetchProfile(avatar.avatarId))); // none yet: no failure

    // Assigning a preset gives a non-custom profile whose archetype is the preset's display name.
    const PersonaProfileResponse preset = awaitTask(service->assignPreset(avatar.avatarId, QStringLiteral("calm_mentor")));
    EXPECT_FALSE(preset.is_custom);
    EXPECT_EQ(preset.preset_key, QStringLiteral("calm_mentor"));
    EXPECT_EQ(preset.archetype, QStringLiteral("Calm Mentor"));
    EXPECT_EQ(awaitTask(service->fetchProfile(avatar.avatarId)), preset);

    const PersonaProfileResponse custom = awaitTask(service->updateProfile(avatar.avatarId, customPersona("Strategist")));
    EXPECT_TRUE(custom.is_custom);
    EXPECT_EQ(custom.archetype, QStringLiteral("Strategist"));
    EXPECT_EQ(custom.topic_blocked, QStringList{QStringLiteral("Politics")});

    const PersonaTemplateDetailResponse shared = awaitTask(service->createTemplate(customPersona("Coach")));
    // The avatar is linked to the shared profile and takes its archetype from it.
    const PersonaProfileResponse following = awaitTask(service->assignTemplate(avatar.avatarId, shared.id));
    EXPECT_EQ(following.template_id, shared.id);
    EXPECT_EQ(following.archetype, QStringLiteral("Coach"));

    awaitTask(service->deleteProfile(avatar.avatarId));
    EXPECT_FALSE(awaitTask(service->fetchProfile(avatar.avatarId)));
    // Here the backend's 404 becomes invalidResponse, unlike fetchProfile, where 404 means there
    // is no profile.
    EXPECT_EQ(failure(service->deleteProfile(avatar.avatarId)), PersonaError::Kind::invalidResponse); // 404
    // The backend rejects an unknown preset key, and the client reports that as invalidResponse.
    EXPECT_EQ(failure(service->assignPreset(avatar.avatarId, QStringLiteral("no_such_preset"))),
              PersonaError::Kind::invalidResponse);
}

TEST_F(PersonaTest, IdsStayOnePathSegment)
{
    // Sent as it stands, this avatar id would name the shared profile's
    // delete route; encoded, it names no avatar.
    const PersonaTemplateDetailResponse shared = awaitTask(service->createTemplate(customPersona("Coach")));
    const QString id = QStringLiteral("templates/") + shared.id + QStringLiteral("?mode=detach_all");
    EXPECT_EQ(failure(service->deleteProfile(id)), PersonaError::Kind::invalidResponse);
    // The shared profile still exists, so the delete did not reach the template route.
    EXPECT_EQ(awaitTask(service->fetchTemplates()).size(), 1);
    // A leading "../" is kept inside the one segment as well, so it cannot reach another route and
    // the fetch fails.
    EXPECT_EQ(failure(service->fetchTemplate(QStringLiteral("../") + shared.id)), PersonaError::Kind::invalidResponse);
}

TEST_F(PersonaTest, SharedProfilesAreListedFetchedChangedAndDeletedInBothModes)
{
    EXPECT_TRUE(awaitTask(service->fetchTemplates()).isEmpty());
    const PersonaTemplateDetailResponse first = awaitTask(service->createTemplate(customPersona("Coach")));
    const PersonaTemplateDetailResponse second = awaitTask(service->createTemplate(customPersona("Scout")));
    const QList<PersonaTemplateSummaryResponse> list = awaitTask(service->fetchTemplates());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(awaitTask(service->fetchTemplate(first.id)), first);

    const PersonaTemplateDetailResponse renamed = awaitTask(service->updateTemplate(first.id, customPersona("Mentor")));
    EXPECT_EQ(renamed.archetype, QStringLiteral("Mentor"));
    EXPECT_EQ(renamed.id, first.id);

    // Copy for avatars: the avatar keeps the persona as its own custom profile.
    awaitTask(service->assignTemplate(avatar.avatarId, first.id));
    // Passing true selects the copy_then_delete mode, as the scripted test shows; false selects
    // detach_all.
    awaitTask(service->deleteTemplate(first.id, true));
    const std::optional<PersonaProfileResponse> copied = awaitTask(service->fetchProfile(avatar.avatarId));
    ASSERT_TRUE(copied);
    EXPECT_FALSE(copied->template_id);
    EXPECT_EQ(copied->archetype, QStringLiteral("Mentor"));
    // Detach all: what the backend does with the avatar is its own business.
    awaitTask(service->assignTemplate(avatar.avatarId, second.id));
    awaitTask(service->deleteTemplate(second.id, false));
    EXPECT_TRUE(awaitTask(service->fetchTemplates()).isEmpty());
    // A second delete, or a fetch of the deleted shared profile, fails as invalidResponse.
    EXPECT_EQ(failure(service->deleteTemplate(second.id, false)), PersonaError::Kind::invalidResponse);
    EXPECT_EQ(failure(service->fetchTemplate(second.id)), PersonaError::Kind::invalidResponse);
}

TEST_F(PersonaTest, TheAuthorizedRequestsFailuresPassUnchanged)
{
    // With no tokens stored, the AuthError raised for the authorized request reaches the caller as
    // it is, not wrapped in a PersonaError.
    awaitTask(TokenStore::clear());
    EXPECT_THROW(awaitTask(service->fetchTemplates()), AuthError);
    EXPECT_THROW(awaitTask(service->fetchProfile(avatar.avatarId)), AuthError);
    // Except for the dictionaries, which report every failure as networkError.
    EXPECT_EQ(failure(service->fetchDictionaries()), PersonaError::Kind::networkError);
}

TEST_F(PersonaServiceRepliesTest, StatusesAndBodiesBecomeTheClientsErrors)
{
    server.reply("GET", "/persona/a1", 403, R"({"detail":"Not your avatar"})");
    try {
        awaitTask(service.fetchProfile(QStringLiteral("a1")));
        ADD_FAILURE();
    } catch (const PersonaError &error) {
        // Besides the kind, the error keeps the HTTP status, the raw reply body as serverMessage,
        // and a description that names the status.
        EXPECT_EQ(error.kind(), PersonaError::Kind::invalidResponse);
        EXPECT_EQ(error.statusCode(), 403);
        EXPECT_EQ(error.serverMessage(), QStringLiteral(R"({"detail":"Not your avatar"})"));
        EXPECT_EQ(error.description(), QStringLiteral("The server answered the persona request with status 403."));
    }
    server.reply("GET", "/persona/a2", 404, R"({"detail":"whatever"})");
    // A 404 on fetchProfile gives an empty optional whatever the body says.
    EXPECT_FALSE(awaitTask(service.fetchProfile(QStringLiteral("a2"))));
    QByteArray noEnergy = profileBody;
    // Removing the key together with its comma leaves valid JSON that lacks one required member,
    // so it fails as decodingError rather than as a parse of broken text.
    noEnergy.replace("\"tone_energy\":0.5,", "");
    server.reply("GET", "/persona/a3", 200, noEnergy);
    EXPECT_EQ(failure(service.fetchProfile(QStringLiteral("a3"))), PersonaError::Kind::decodingError);

    // A success without a body has nothing to decode.
    server.reply("PUT", "/persona/a1", 204);
    EXPECT_EQ(failure(service.assignPreset(QStringLiteral("a1"), QStringLiteral("p"))),
              PersonaError::Kind::decodingError);
    // The request was still sent: its body is the PersonaPresetUpdateRequest encoding, with a JSON
    // content type and the stored bearer token.
    const ScriptedServer::Request put = server.requests.last();
    EXPECT_EQ(put.body, QByteArray(R"({"is_custom":false,"preset_key":"p"})"));
    EXPECT_EQ(put.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(put.header("Authorization"), QByteArray("Bearer access"));

    // Deletes ignore the body and take 200 and 204 alike.
    server.reply("DELETE", "/persona/a1", 200, "not json");
    awaitTask(service.deleteProfile(QStringLiteral("a1")));
    // The scripted route includes the query, so only the copy_then_delete target matches it.
    server.reply("DELETE", "/persona/templates/t1?mode=copy_then_delete", 204);
    awaitTask(service.deleteTemplate(QStringLiteral("t1"), true));
    EXPECT_EQ(server.requests.last().target, QStringLiteral("/persona/templates/t1?mode=copy_then_delete"));
    // A delete sends no body, and so it sends no Content-Type header.
    EXPECT_FALSE(server.requests.last().hasHeader("Content-Type"));
    // No reply is scripted for the detach_all target and the call fails as invalidResponse; the
    // recorded target shows the mode that false selects.
    EXPECT_EQ(failure(service.deleteTemplate(QStringLiteral("t1"), false)), PersonaError::Kind::invalidResponse);
    EXPECT_EQ(server.requests.last().target, QStringLiteral("/persona/templates/t1?mode=detach_all"));

    // Presets: a failure caches nothing; an empty list is cached like any other.
    server.reply("GET", "/persona/presets", 500);
    EXPECT_EQ(failure(service.fetchPresets()), PersonaError::Kind::invalidResponse);
    EXPECT_FALSE(service.cachedPresets());
    server.reply("GET", "/persona/presets", 200, "[]");
    EXPECT_TRUE(awaitTask(service.fetchPresets()).isEmpty());
    const qsizetype sent = server.requests.size();
    EXPECT_TRUE(awaitTask(service.fetchPresets()).isEmpty());
    // The request count does not grow, so the second empty list came from the cache.
    EXPECT_EQ(server.requests.size(), sent);

    // The dictionaries: a body that does not decode without a cache.
    server.reply("GET", "/persona/dictionaries", 200, "{}");
    // "{}" is valid JSON without the required members; with nothing cached in this service, the
    // decode failure is reported as networkError, not decodingError.
    EXPECT_EQ(failure(service.fetchDictionaries()), PersonaError::Kind::networkError);
}

TEST_F(PersonaServiceRepliesTest, NothingIsSentForABadAddressOrABodyThatCannotBeEncoded)
{
    PersonaProfileUpdateRequest broken = customPersona(QStringLiteral("Broken"));
    // An infinite tone cannot be written as JSON, so both calls below fail with decodingError, and
    // the empty request log shows nothing was sent.
    broken.tone_warmth = std::numeric_limits<double>::infinity();
    EXPECT_EQ(failure(service.createTemplate(broken)), PersonaError::Kind::decodingError);
    EXPECT_EQ(failure(service.updateProfile(QStringLiteral("a1"), broken)), PersonaError::Kind::decodingError);
    EXPECT_TRUE(server.requests.isEmpty());

    // Every call on this service fails with invalidURL, even createTemplate with a body that
    // cannot be encoded.
    PersonaProfileService badBase(QStringLiteral("not a url"));
    EXPECT_EQ(failure(badBase.fetchTemplates()), PersonaError::Kind::invalidURL);
    EXPECT_EQ(failure(badBase.fetchDictionaries()), PersonaError::Kind::invalidURL);
    EXPECT_EQ(failure(badBase.createTemplate(broken)), PersonaError::Kind::invalidURL); // the address is checked first

}
