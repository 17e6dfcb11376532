/*
 * Exercises the avatar record routes of a TestBackend over HTTP as a signed-in user. It covers
 * creating, listing, renaming, activating and deleting avatars, input validation, the overview
 * that joins persona and relationship data, per-user isolation, and the welcome page that needs no
 * sign-in. The fixture signs a user in when it is constructed and sends every call through
 * backend.request with that user, while create posts the two required fields. Each TEST_F builds a
 * new fixture and so a new backend, and checks the status codes and JSON fields of the responses.
 */
#include "ServerTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
// Two fixed 24-character ids that differ only in their last character.
const QString firstId = QStringLiteral("64f0c2a1b3d4e5f607182930");
const QString secondId = QStringLiteral("64f0c2a1b3d4e5f607182931");

// Google Test builds this fixture anew for each test, so each test gets a new backend and a newly
// signed-in user.
struct AvatarRoutesTest : ::testing::Test
{
    TestBackend backend;
    // Initialised after backend because members are constructed in declaration order; swapping the
    // two would sign in on a backend not yet built.
    TestBackend::User user = backend.signIn();

    // Sends an empty body only when body is empty and the method is not POST. A POST always
    // carries compact(body), even for an empty object.
    HttpResponse call(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        return send(backend.request(user, method, path, body.isEmpty() && method != "POST" ? QByteArray() : compact(body)));
    }
    // Posts rpm_avatar_id and gender, the two fields every create here supplies.
    HttpResponse create(const QString &id, const QString &gender)
    {
        return call("POST", QStringLiteral("/avatars"),
                    {{QStringLiteral("rpm_avatar_id"), id}, {QStringLiteral("gender"), gender}});
    }
};
} // namespace

// Takes one record through create, a duplicate create (409), two partial PATCHes, a list, a delete
// and the 404s that follow it.
TEST_F(AvatarRoutesTest, CreateListUpdateAndDeleteSpeakTheAvatarRecord)
{
    const HttpResponse created = create(firstId, QStringLiteral("universal"));
    ASSERT_EQ(created.statusCode, 201) << created.body.toStdString();
    const QJsonObject record = jsonObject(created);
    EXPECT_TRUE(record.value(QStringLiteral("id")).isDouble());
    EXPECT_EQ(record.value(QStringLiteral("user_id")).toString(), user.id);
    EXPECT_EQ(record.value(QStringLiteral("rpm_avatar_id")).toString(), firstId);
    EXPECT_EQ(record.value(QStringLiteral("gender")).toString(), QStringLiteral("universal"));
    // A new record starts inactive and has no name field.
    EXPECT_EQ(record.value(QStringLiteral("is_active")), QJsonValue(false));
    EXPECT_TRUE(record.value(QStringLiteral("created_at")).isString());
    EXPECT_TRUE(record.value(QStringLiteral("updated_at")).isString());
    EXPECT_FALSE(record.contains(QStringLiteral("name")));
    // The same id with a different gender still conflicts, so a user's records are unique by id.
    EXPECT_EQ(create(firstId, QStringLiteral("male")).statusCode, 409);

    // A PATCH changes only the fields it names: the gender survives a rename, and below the name
    // survives a gender change.
    const HttpResponse renamed = call("PATCH", QStringLiteral("/avatars/") + firstId, {{QStringLiteral("name"), QStringLiteral("Mira")}});
    ASSERT_EQ(renamed.statusCode, 200);
    EXPECT_EQ(jsonObject(renamed).value(QStringLiteral("name")).toString(), QStringLiteral("Mira"));
    EXPECT_EQ(jsonObject(renamed).value(QStringLiteral("gender")).toString(), QStringLiteral("universal"));
    const HttpResponse regendered = call("PATCH", QStringLiteral("/avatars/") + firstId, {{QStringLiteral("gender"), QStringLiteral("female")}});
    EXPECT_EQ(jsonObject(regendered).value(QStringLiteral("name")).toString(), QStringLiteral("Mira"));
    // An unknown gender is refused with 400, and the list below shows that 'female' stays stored.
    EXPECT_EQ(call("PATCH", QStringLiteral("/avatars/") + firstId, {{QStringLiteral("gender"), QStringLiteral("robot")}}).statusCode, 400);

    const QJsonArray list = jsonArray(call("GET", QStringLiteral("/avatars")));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).toObject().value(QStringLiteral("gender")).toString(), QStringLiteral("female"));

    // The first delete gives 204; a second delete and a PATCH of the removed record both give 404.
    const HttpResponse deleted = call("DELETE", QStringLiteral("/avatars/") + firstId);
    EXPECT_EQ(deleted.statusCode, 204);
    EXPECT_EQ(call("DELETE", QStringLiteral("/avatars/") + firstId).statusCode, 404);
    EXPECT_EQ(call("PATCH", QStringLiteral("/avatars/") + firstId, {{QStringLiteral("name"), QStringLiteral("x")}}).statusCode, 404);
    EXPECT_TRUE(jsonArray(call("GET", QStringLiteral("/avatars"))).isEmpty());
}

// Activating the second avatar after the first leaves exactly one active record in the list.
TEST_F(AvatarRoutesTest, SetActiveClearsTheFlagOnTheOtherAvatars)
{
    create(firstId, QStringLiteral("male"));
    create(secondId, QStringLiteral("female"));
    ASSERT_EQ(jsonObject(call("PATCH", QStringLiteral("/avatars/%1/set-active").arg(firstId))).value(QStringLiteral("is_active")),
              QJsonValue(true));
    const HttpResponse second = call("PATCH", QStringLiteral("/avatars/%1/set-active").arg(secondId));
    EXPECT_EQ(jsonObject(second).value(QStringLiteral("is_active")), QJsonValue(true));
    int active = 0;
    for (const QJsonValue &avatar : jsonArray(call("GET", QStringLiteral("/avatars"))))
        active += avatar.toObject().value(QStringLiteral("is_active")).toBool() ? 1 : 0;
    EXPECT_EQ(active, 1);
    // An id of valid form that matches no record gives 404.
    EXPECT_EQ(call("PATCH", QStringLiteral("/avatars/nothere/set-active")).statusCode, 404);
}

// Ids with path characters or line breaks, a missing id and an unknown gender are refused with
// 400, and none of the refused ids is stored.
TEST_F(AvatarRoutesTest, CreateRefusesBadRecords)
{
    // A path-like id is refused before anything is stored.
    EXPECT_EQ(create(QStringLiteral("../etc"), QStringLiteral("male")).statusCode, 400);
    EXPECT_EQ(create(firstId, QStringLiteral("other")).statusCode, 400);
    // The body has no rpm_avatar_id.
    EXPECT_EQ(call("POST", QStringLiteral("/avatars"), {{QStringLiteral("gender"), QStringLiteral("male")}}).statusCode, 400);
    // The id in the path is validated too, so 'bad.id' gives 400 instead of 404.
    EXPECT_EQ(call("DELETE", QStringLiteral("/avatars/bad.id")).statusCode, 400);
    // An id is the whole text: no line break before or after it.
    EXPECT_EQ(create(QStringLiteral("nl-test"), QStringLiteral("male")).statusCode, 201);
    // A trailing, inner or leading newline makes each of these ids invalid, although 'nl-test'
    // itself was accepted just above.
    for (const QString &id : {QStringLiteral("nl-test\n"), QStringLiteral("nl\ntest"), QStringLiteral("\nnl-test")})
        EXPECT_EQ(create(id, QStringLiteral("male")).statusCode, 400) << id.toStdString();
    // %0A is a URL-encoded line break, so this path names 'nl-test' with a trailing newline and is
    // refused.
    EXPECT_EQ(call("PATCH", QStringLiteral("/avatars/nl-test%0A"), {{QStringLiteral("name"), QStringLiteral("x")}}).statusCode, 400);
    // A name made of a single NUL character is refused.
    EXPECT_EQ(call("PATCH", QStringLiteral("/avatars/nl-test"), {{QStringLiteral("name"), QString(QChar(0))}}).statusCode, 400);
    // Of all ids starting with 'nl', only 'nl-test' may have been stored.
    int stored = 0;
    for (const QJsonValue &avatar : jsonArray(call("GET", QStringLiteral("/avatars"))))
        stored += avatar.toObject().value(QStringLiteral("rpm_avatar_id")).toString().startsWith(QStringLiteral("nl")) ? 1 : 0;
    EXPECT_EQ(stored, 1);
}

// Only the first avatar gets a persona and, through one chat message, a relationship. The second
// avatar's entry comes back without either key.
TEST_F(AvatarRoutesTest, OverviewJoinsPersonaAndRelationship)
{
    create(firstId, QStringLiteral("female"));
    create(secondId, QStringLiteral("male"));
    // Sets a preset persona by its key; the overview later shows that preset's display name as the
    // archetype.
    ASSERT_EQ(call("PUT", QStringLiteral("/persona/") + firstId,
                   {{QStringLiteral("is_custom"), false}, {QStringLiteral("preset_key"), QStringLiteral("calm_mentor")}})
                  .statusCode,
              200);
    // A chat with the first avatar starts its relationship.
    ChatClient chat(backend.chatSocketUrl(user, firstId));
    // The chat must connect and return a non-empty reply before the relationship is checked.
    ASSERT_TRUE(chat.waitConnected());
    chat.sendMessage(QStringLiteral("Hello there"));
    ASSERT_FALSE(chat.waitForReply().isEmpty());

    const QJsonArray overview = jsonArray(call("GET", QStringLiteral("/avatars/overview")));
    // The test expects entries in creation order, with the first avatar at index 0.
    ASSERT_EQ(overview.size(), 2);
    const QJsonObject first = overview.at(0).toObject();
    EXPECT_EQ(first.value(QStringLiteral("avatar")).toObject().value(QStringLiteral("rpm_avatar_id")).toString(), firstId);
    const QJsonObject persona = first.value(QStringLiteral("persona_summary")).toObject();
    EXPECT_EQ(persona.value(QStringLiteral("archetype")).toString(), QStringLiteral("Calm Mentor"));
    EXPECT_EQ(persona.value(QStringLiteral("is_custom")), QJsonValue(false));
    EXPECT_EQ(persona.value(QStringLiteral("preset_key")).toString(), QStringLiteral("calm_mentor"));
    const QJsonObject relationship = first.value(QStringLiteral("relationship")).toObject();
    for (const char *key : {"closeness", "trust", "interaction_score"})
        EXPECT_TRUE(relationship.value(QLatin1String(key)).isDouble()) << key;
    // One exchanged message gives an interaction score of exactly 1.
    EXPECT_EQ(relationship.value(QStringLiteral("interaction_score")).toDouble(), 1.0);
    EXPECT_TRUE(relationship.value(QStringLiteral("stage")).isString());
    EXPECT_EQ(relationship.value(QStringLiteral("in_conflict")), QJsonValue(false));

    const QJsonObject second = overview.at(1).toObject();
    EXPECT_FALSE(second.contains(QStringLiteral("persona_summary")));
    EXPECT_FALSE(second.contains(QStringLiteral("relationship")));
}

// A second user sees none of the first user's avatars, gets 404 from every route that names one,
// and can still create a record with the same id.
TEST_F(AvatarRoutesTest, UsersSeeOnlyTheirOwnAvatars)
{
    create(firstId, QStringLiteral("female"));
    const TestBackend::User other = backend.signIn(QStringLiteral("other@example.org"));
    // Sends requests as the other user, passing the body as raw bytes, unlike call.
    const auto asOther = [&](const QByteArray &method, const QString &path, const QByteArray &body = {}) {
        return send(backend.request(other, method, path, body));
    };
    EXPECT_TRUE(jsonArray(asOther("GET", QStringLiteral("/avatars"))).isEmpty());
    EXPECT_TRUE(jsonArray(asOther("GET", QStringLiteral("/avatars/overview"))).isEmpty());
    // 404 rather than 403, so another user's id cannot be told apart from an unknown one.
    EXPECT_EQ(asOther("DELETE", QStringLiteral("/avatars/") + firstId).statusCode, 404);
    EXPECT_EQ(asOther("PATCH", QStringLiteral("/avatars/%1/set-active").arg(firstId)).statusCode, 404);
    EXPECT_EQ(asOther("GET", QStringLiteral("/persona/") + firstId).statusCode, 404);
    EXPECT_EQ(asOther("GET", QStringLiteral("/avatar-settings/") + firstId).statusCode, 404);
    // The same avatar-service id is a separate record for another user.
    EXPECT_EQ(asOther("POST", QStringLiteral("/avatars"),
                      compact({{QStringLiteral("rpm_avatar_id"), firstId}, {QStringLiteral("gender"), QStringLiteral("male")}}))
                  .statusCode,
              201);
    // The first user's record keeps its gender after the other user creates a record with the same
    // id.
    EXPECT_EQ(jsonArray(call("GET", QStringLiteral("/avatars"))).at(0).toObject().value(QStringLiteral("gender")).toString(),
              QStringLiteral("female"));
}

// Uses plainRequest instead of a user's request, so no signed-in user is involved.
TEST(WelcomePageTest, ServesBothThemesWithoutSignIn)
{
    TestBackend backend;
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        const HttpResponse page = send(plainRequest("GET", backend.url(QStringLiteral("/welcome?theme=") + theme)));
        ASSERT_EQ(page.statusCode, 200);
        EXPECT_TRUE(page.header("Content-Type").startsWith("text/html"));
        // The chosen theme appears in the page's data-theme attribute.
        EXPECT_TRUE(page.body.contains("data-theme=\"" + theme.toLatin1() + '"'));
    }
    // An unknown theme value falls back to light and is not echoed into the page.
    EXPECT_TRUE(send(plainRequest("GET", backend.url(QStringLiteral("/welcome?theme=<script>")))).body.contains("data-theme=\"light\""));
}
