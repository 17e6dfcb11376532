/*
 * Tests the per-avatar settings endpoints on a signed-in test backend: reading, partly updating
 * and resetting an avatar's feature switches, and checking that the relationship in the avatar
 * overview follows the reset and the switch. Each test builds its own backend, signs in and
 * creates the avatar with POST /avatars before its settings path answers. The path is keyed by the
 * id sent as rpm_avatar_id, while the settings report the server's own avatar id.
 */
#include "ServerTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(AvatarSettingsTest, SwitchesReadWriteAndReset)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    const QString avatarId = QStringLiteral("64f0c2a1b3d4e5f607182930");
    const QString path = QStringLiteral("/avatar-settings/") + avatarId;
    // Before any avatar carries this id, its settings path answers 404.
    EXPECT_EQ(send(backend.request(user, "GET", path)).statusCode, 404);
    const QJsonObject avatar = jsonObject(send(backend.request(user, "POST", QStringLiteral("/avatars"),
        compact({{QStringLiteral("rpm_avatar_id"), avatarId}, {QStringLiteral("gender"), QStringLiteral("male")}}))));

    // The lookup uses the id sent as rpm_avatar_id, but avatar_id in the answer must equal the
    // "id" the server gave the created avatar.
    const QJsonObject initial = jsonObject(send(backend.request(user, "GET", path)));
    EXPECT_EQ(initial.value(QStringLiteral("avatar_id")), avatar.value(QStringLiteral("id")));
    const QStringList switches{QStringLiteral("use_persona_profile"), QStringLiteral("use_dynamic_tone"),
                               QStringLiteral("use_relationships"), QStringLiteral("use_memory"),
                               QStringLiteral("use_topic_blocking"), QStringLiteral("use_auto_evaluation")};
    // Every switch starts out true for a new avatar.
    for (const QString &key : switches)
        EXPECT_EQ(initial.value(key), QJsonValue(true)) << key.toStdString();

    // A partial PUT changes only the keys it names: use_relationships is not sent and stays true,
    // and the change is kept for later GETs.
    const HttpResponse updated = send(backend.request(user, "PUT", path,
        compact({{QStringLiteral("use_memory"), false}, {QStringLiteral("use_auto_evaluation"), false}})));
    ASSERT_EQ(updated.statusCode, 200);
    EXPECT_EQ(jsonObject(updated).value(QStringLiteral("use_memory")), QJsonValue(false));
    EXPECT_EQ(jsonObject(updated).value(QStringLiteral("use_relationships")), QJsonValue(true));
    EXPECT_EQ(jsonObject(send(backend.request(user, "GET", path))).value(QStringLiteral("use_auto_evaluation")), QJsonValue(false));
    // A switch must be a JSON boolean, and the body must be an object: a string value or an array
    // body is refused with 400.
    EXPECT_EQ(send(backend.request(user, "PUT", path, compact({{QStringLiteral("use_memory"), QStringLiteral("no")}}))).statusCode, 400);
    EXPECT_EQ(send(backend.request(user, "PUT", path, "[true]")).statusCode, 400);

    // Each reset answers {"status":"ok"} for the user's avatar and 404 for an id that names none
    // of theirs.
    for (const QString &reset : {QStringLiteral("reset-relationship"), QStringLiteral("reset-tone"), QStringLiteral("reset-memory")}) {
        const HttpResponse response = send(backend.request(user, "POST", path + QLatin1Char('/') + reset));
        EXPECT_EQ(response.statusCode, 200) << reset.toStdString();
        EXPECT_EQ(jsonObject(response).value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(send(backend.request(user, "POST", QStringLiteral("/avatar-settings/other/") + reset)).statusCode, 404);
    }
    // An empty id after the prefix is a bad request rather than an unknown avatar.
    EXPECT_EQ(send(backend.request(user, "GET", QStringLiteral("/avatar-settings/"))).statusCode, 400);
}

TEST(AvatarSettingsTest, RelationshipResetAndSwitchHideTheRelationship)
{
    TestBackend backend;
    const TestBackend::User user = backend.signIn();
    const QString avatarId = QStringLiteral("64f0c2a1b3d4e5f607182930");
    send(backend.request(user, "POST", QStringLiteral("/avatars"),
                         compact({{QStringLiteral("rpm_avatar_id"), avatarId}, {QStringLiteral("gender"), QStringLiteral("male")}})));
    // One chat exchange on the avatar's socket is needed before the overview carries a
    // relationship.
    ChatClient chat(backend.chatSocketUrl(user, avatarId));
    ASSERT_TRUE(chat.waitConnected());
    chat.sendMessage(QStringLiteral("Hi"));
    chat.waitForReply();
    // Reads the first overview entry; this user has just one avatar.
    const auto overview = [&] {
        return jsonArray(send(backend.request(user, "GET", QStringLiteral("/avatars/overview")))).at(0).toObject();
    };
    EXPECT_TRUE(overview().contains(QStringLiteral("relationship")));
    send(backend.request(user, "POST", QStringLiteral("/avatar-settings/%1/reset-relationship").arg(avatarId)));
    // After the reset the overview entry has no relationship key at all, not an empty one.
    EXPECT_FALSE(overview().contains(QStringLiteral("relationship")));
    chat.sendMessage(QStringLiteral("Hi again"));
    chat.waitForReply();
    // The switch is turned off only after a further exchange, so the next check covers whatever
    // that exchange left, not only a relationship that was never rebuilt.
    send(backend.request(user, "PUT", QStringLiteral("/avatar-settings/") + avatarId, compact({{QStringLiteral("use_relationships"), false}})));
    EXPECT_FALSE(overview().contains(QStringLiteral("relationship")));
}
