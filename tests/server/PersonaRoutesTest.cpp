/*
 * Drives the persona HTTP routes end to end through a test backend. Each test gets a fresh backend
 * and a signed-in user, and SetUp registers one avatar under a fixed id so the persona paths have
 * something to attach to. The call helper sends requests as that user. customPersona builds a
 * complete body that the PUT and template routes accept, and tests change single keys of it to
 * probe validation. The checks cover the builder's presets and dictionaries, choosing between
 * preset, custom and shared profiles by body, and the two delete modes of shared profiles.
 */
#include "ServerTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {
const QString avatarId = QStringLiteral("64f0c2a1b3d4e5f607182930");

// Builds every field of a custom persona with values the server accepts. Callers vary only the
// archetype, and tone_humor_level is left out on purpose so its default can be checked.
QJsonObject customPersona(const QString &archetype)
{
    return {{QStringLiteral("archetype"), archetype},
            {QStringLiteral("core_traits"), QJsonArray{QStringLiteral("brave")}},
            {QStringLiteral("interests"), QJsonArray{QStringLiteral("Space")}},
            {QStringLiteral("background"), QStringLiteral("Flies old rockets.")},
            {QStringLiteral("msg_length"), QStringLiteral("short")},
            {QStringLiteral("initiative"), QStringLiteral("high")},
            {QStringLiteral("self_disclosure"), QStringLiteral("often")},
            {QStringLiteral("addressing_style"), QStringLiteral("you_formal")},
            {QStringLiteral("topic_blocked"), QJsonArray{QStringLiteral("Politics")}},
            {QStringLiteral("tone_warmth"), 0.85},
            {QStringLiteral("tone_energy"), 0.2}};
}

struct PersonaRoutesTest : ::testing::Test
{
    TestBackend backend;
    // Members initialise in declaration order, so this sign-in runs against the backend
    // constructed just before it.
    TestBackend::User user = backend.signIn();

    void SetUp() override
    {
        // The result is not checked here; a failed create would show up in the tests as 404s on
        // the persona paths, as with the unknown avatar below.
        send(backend.request(user, "POST", QStringLiteral("/avatars"),
                             compact({{QStringLiteral("rpm_avatar_id"), avatarId}, {QStringLiteral("gender"), QStringLiteral("male")}})));
    }
    HttpResponse call(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        // An empty object means no body at all rather than the text {}, so GET and DELETE go out
        // bodiless.
        return send(backend.request(user, method, path, body.isEmpty() ? QByteArray() : compact(body)));
    }
};
} // namespace

TEST_F(PersonaRoutesTest, PresetsAndDictionariesFeedTheBuilder)
{
    const QJsonArray presets = jsonArray(call("GET", QStringLiteral("/persona/presets")));
    // The count has only a lower bound, so adding presets keeps this passing, but each preset must
    // carry the strings and lists the builder shows.
    ASSERT_GE(presets.size(), 4);
    for (const QJsonValue &value : presets) {
        const QJsonObject preset = value.toObject();
        for (const char *key : {"id", "display_name", "short_label", "description"})
            EXPECT_TRUE(preset.value(QLatin1String(key)).isString()) << key;
        EXPECT_FALSE(preset.value(QStringLiteral("core_traits")).toArray().isEmpty());
        EXPECT_FALSE(preset.value(QStringLiteral("interests")).toArray().isEmpty());
    }

    const QJsonObject dictionaries = jsonObject(call("GET", QStringLiteral("/persona/dictionaries")));
    const QJsonArray categories = dictionaries.value(QStringLiteral("interest_categories")).toArray();
    ASSERT_FALSE(categories.isEmpty());
    EXPECT_FALSE(categories.at(0).toObject().value(QStringLiteral("items")).toArray().isEmpty());
    EXPECT_FALSE(dictionaries.value(QStringLiteral("blocked_topics")).toArray().isEmpty());
    // Option ids are compared as ordered lists, so reordering, adding or renaming an option in any
    // dictionary fails here.
    const QList<QPair<QString, QStringList>> options{
        {QStringLiteral("msg_length_options"), {QStringLiteral("short"), QStringLiteral("medium"), QStringLiteral("long")}},
        {QStringLiteral("initiative_options"), {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")}},
        {QStringLiteral("self_disclosure_options"), {QStringLiteral("never"), QStringLiteral("sometimes"), QStringLiteral("often")}},
        {QStringLiteral("addressing_style_options"), {QStringLiteral("you"), QStringLiteral("you_formal")}},
        {QStringLiteral("tone_levels"), {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")}},
    };
    for (const auto &[key, ids] : options) {
        QStringList found;
        for (const QJsonValue &option : dictionaries.value(key).toArray()) {
            found << option.toObject().value(QStringLiteral("id")).toString();
            EXPECT_TRUE(option.toObject().value(QStringLiteral("label")).isString());
        }
        EXPECT_EQ(found, ids) << key.toStdString();
    }
    // tone_levels is ordered low, medium, high as listed above, so index 0 must map to at most
    // 0.33 and index 2 to at least 0.67.
    const QJsonArray tones = dictionaries.value(QStringLiteral("tone_levels")).toArray();
    EXPECT_LE(tones.at(0).toObject().value(QStringLiteral("numeric_value")).toDouble(), 0.33);
    EXPECT_GE(tones.at(2).toObject().value(QStringLiteral("numeric_value")).toDouble(), 0.67);
    EXPECT_EQ(dictionaries.value(QStringLiteral("default_self_disclosure_id")).toString(), QStringLiteral("sometimes"));
    EXPECT_TRUE(dictionaries.value(QStringLiteral("schema_version")).isDouble());
}

TEST_F(PersonaRoutesTest, ProfilePutDecidesByBody)
{
    // No persona exists for the new avatar until one is PUT.
    EXPECT_EQ(call("GET", QStringLiteral("/persona/") + avatarId).statusCode, 404);

    // is_custom false with a preset_key fills the profile from that preset. The reply carries the
    // preset's display archetype, a numeric avatar_id, numeric tone fields, and string ids and
    // timestamps.
    const HttpResponse preset = call("PUT", QStringLiteral("/persona/") + avatarId,
                                     {{QStringLiteral("is_custom"), false}, {QStringLiteral("preset_key"), QStringLiteral("witty_companion")}});
    ASSERT_EQ(preset.statusCode, 200) << preset.body.toStdString();
    const QJsonObject fromPreset = jsonObject(preset);
    EXPECT_EQ(fromPreset.value(QStringLiteral("archetype")).toString(), QStringLiteral("Witty Companion"));
    EXPECT_EQ(fromPreset.value(QStringLiteral("is_custom")), QJsonValue(false));
    EXPECT_EQ(fromPreset.value(QStringLiteral("preset_key")).toString(), QStringLiteral("witty_companion"));
    EXPECT_TRUE(fromPreset.value(QStringLiteral("avatar_id")).isDouble());
    for (const char *key : {"tone_friendliness", "tone_warmth", "tone_energy", "tone_humor_level", "tone_emoji_freq"})
        EXPECT_TRUE(fromPreset.value(QLatin1String(key)).isDouble()) << key;
    for (const char *key : {"id", "msg_length", "initiative", "self_disclosure", "addressing_style", "created_at", "updated_at"})
        EXPECT_TRUE(fromPreset.value(QLatin1String(key)).isString()) << key;

    // A full body without preset_key or template_id replaces the preset profile with a custom one
    // on the same avatar, and the later GET returns it.
    const HttpResponse custom = call("PUT", QStringLiteral("/persona/") + avatarId, customPersona(QStringLiteral("Pilot")));
    ASSERT_EQ(custom.statusCode, 200) << custom.body.toStdString();
    const QJsonObject own = jsonObject(custom);
    EXPECT_EQ(own.value(QStringLiteral("is_custom")), QJsonValue(true));
    EXPECT_EQ(own.value(QStringLiteral("addressing_style")).toString(), QStringLiteral("you_formal"));
    EXPECT_EQ(own.value(QStringLiteral("tone_warmth")).toDouble(), 0.85);
    EXPECT_EQ(own.value(QStringLiteral("tone_humor_level")).toDouble(), 0.5); // not sent: the default level
    EXPECT_EQ(jsonObject(call("GET", QStringLiteral("/persona/") + avatarId)).value(QStringLiteral("archetype")).toString(),
              QStringLiteral("Pilot"));

    // An unknown preset is a bad request and an unknown shared profile is not found. A body with
    // none of the persona fields is rejected. An unknown avatar is not found even when the body is
    // valid.
    EXPECT_EQ(call("PUT", QStringLiteral("/persona/") + avatarId, {{QStringLiteral("preset_key"), QStringLiteral("nobody")}}).statusCode, 400);
    EXPECT_EQ(call("PUT", QStringLiteral("/persona/") + avatarId, {{QStringLiteral("template_id"), QStringLiteral("missing")}}).statusCode, 404);
    EXPECT_EQ(call("PUT", QStringLiteral("/persona/") + avatarId, {{QStringLiteral("mood"), QStringLiteral("x")}}).statusCode, 400);
    EXPECT_EQ(call("PUT", QStringLiteral("/persona/unknownavatar"), customPersona(QStringLiteral("X"))).statusCode, 404);

    // The second delete reports 404, and the persona stays gone.
    EXPECT_EQ(call("DELETE", QStringLiteral("/persona/") + avatarId).statusCode, 204);
    EXPECT_EQ(call("DELETE", QStringLiteral("/persona/") + avatarId).statusCode, 404);
    EXPECT_EQ(call("GET", QStringLiteral("/persona/") + avatarId).statusCode, 404);
}

TEST_F(PersonaRoutesTest, PersonaBodiesAreChecked)
{
    // Starts from the valid custom body and changes one key; an Undefined value stands for leaving
    // that key out.
    const auto put = [&](const QString &key, const QJsonValue &value) {
        QJsonObject body = customPersona(QStringLiteral("Pilot"));
        if (value.isUndefined())
            body.remove(key);
        else
            body.insert(key, value);
        return call("PUT", QStringLiteral("/persona/") + avatarId, body).statusCode;
    };
    // Each case breaks one rule: an id outside its dictionary, a wrong spelling of a valid id, a
    // tone above 1, a string where a list is due, a missing required list, and an empty archetype.
    // A null background is accepted, so that field is optional.
    EXPECT_EQ(put(QStringLiteral("msg_length"), QStringLiteral("huge")), 400);
    EXPECT_EQ(put(QStringLiteral("addressing_style"), QStringLiteral("youFormal")), 400);
    EXPECT_EQ(put(QStringLiteral("tone_warmth"), 1.5), 400);
    EXPECT_EQ(put(QStringLiteral("core_traits"), QStringLiteral("brave")), 400);
    EXPECT_EQ(put(QStringLiteral("interests"), QJsonValue(QJsonValue::Undefined)), 400);
    EXPECT_EQ(put(QStringLiteral("archetype"), QStringLiteral("")), 400);
    EXPECT_EQ(put(QStringLiteral("background"), QJsonValue(QJsonValue::Null)), 200);
}

TEST_F(PersonaRoutesTest, SharedProfilesAndTheirDeleteModes)
{
    // A shared profile belongs to the user rather than to an avatar, so its reply has an id but no
    // avatar_id.
    const HttpResponse created = call("POST", QStringLiteral("/persona/templates"), customPersona(QStringLiteral("Captain")));
    ASSERT_EQ(created.statusCode, 201);
    const QString templateId = jsonObject(created).value(QStringLiteral("id")).toString();
    EXPECT_FALSE(jsonObject(created).contains(QStringLiteral("avatar_id")));

    // The list holds only this user's one profile, and the summary includes the custom fields such
    // as background.
    const QJsonArray summaries = jsonArray(call("GET", QStringLiteral("/persona/templates")));
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries.at(0).toObject().value(QStringLiteral("archetype")).toString(), QStringLiteral("Captain"));
    EXPECT_EQ(summaries.at(0).toObject().value(QStringLiteral("background")).toString(), QStringLiteral("Flies old rockets."));

    // An avatar following the shared profile sees its changes.
    const HttpResponse bound = call("PUT", QStringLiteral("/persona/") + avatarId, {{QStringLiteral("template_id"), templateId}});
    ASSERT_EQ(bound.statusCode, 200);
    EXPECT_EQ(jsonObject(bound).value(QStringLiteral("template_id")).toString(), templateId);
    EXPECT_EQ(jsonObject(bound).value(QStringLiteral("is_custom")), QJsonValue(false));
    // Updating the shared profile changes what the bound avatar's GET returns, so the avatar reads
    // through to the profile rather than keeping its own values.
    ASSERT_EQ(call("PUT", QStringLiteral("/persona/templates/") + templateId, customPersona(QStringLiteral("Admiral"))).statusCode, 200);
    EXPECT_EQ(jsonObject(call("GET", QStringLiteral("/persona/") + avatarId)).value(QStringLiteral("archetype")).toString(),
              QStringLiteral("Admiral"));
    EXPECT_EQ(jsonObject(call("GET", QStringLiteral("/persona/templates/") + templateId)).value(QStringLiteral("archetype")).toString(),
              QStringLiteral("Admiral"));

    // Delete needs an explicit mode. copy_then_delete leaves the bound avatar with a custom copy
    // of the profile's last state and no template_id.
    EXPECT_EQ(call("DELETE", QStringLiteral("/persona/templates/") + templateId).statusCode, 400); // no mode
    EXPECT_EQ(call("DELETE", QStringLiteral("/persona/templates/%1?mode=copy_then_delete").arg(templateId)).statusCode, 204);
    const QJsonObject copied = jsonObject(call("GET", QStringLiteral("/persona/") + avatarId));
    EXPECT_EQ(copied.value(QStringLiteral("archetype")).toString(), QStringLiteral("Admiral"));
    EXPECT_EQ(copied.value(QStringLiteral("is_custom")), QJsonValue(true));
    EXPECT_FALSE(copied.contains(QStringLiteral("template_id")));
    EXPECT_EQ(call("GET", QStringLiteral("/persona/templates/") + templateId).statusCode, 404);

    const QString second = jsonObject(call("POST", QStringLiteral("/persona/templates"), customPersona(QStringLiteral("Scout"))))
                               .value(QStringLiteral("id")).toString();
    // The result is unchecked. The detach_all delete then removes the avatar's persona entirely
    // instead of copying it, so its GET is 404.
    call("PUT", QStringLiteral("/persona/") + avatarId, {{QStringLiteral("template_id"), second}});
    EXPECT_EQ(call("DELETE", QStringLiteral("/persona/templates/%1?mode=detach_all").arg(second)).statusCode, 204);
    EXPECT_EQ(call("GET", QStringLiteral("/persona/") + avatarId).statusCode, 404);
    EXPECT_EQ(call("DELETE", QStringLiteral("/persona/templates/%1?mode=detach_all").arg(second)).statusCode, 404);

    // Shared profiles are per user.
    const TestBackend::User other = backend.signIn(QStringLiteral("other@example.org"));
    const QString mine = jsonObject(call("POST", QStringLiteral("/persona/templates"), customPersona(QStringLiteral("Mine"))))
                             .value(QStringLiteral("id")).toString();
    EXPECT_TRUE(jsonArray(send(backend.request(other, "GET", QStringLiteral("/persona/templates")))).isEmpty());
    EXPECT_EQ(send(backend.request(other, "GET", QStringLiteral("/persona/templates/") + mine)).statusCode, 404);
}
