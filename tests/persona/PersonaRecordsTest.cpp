/*
 * Unit tests for the persona records and option vocabularies, run without a server. They check
 * JSON decoding of profile, shared profile, summary, preset and dictionary bodies, where required
 * members must be present, non-null and of the right type, optional ones may be absent or null,
 * and unknown keys are ignored. They also check request encoding, which always writes the required
 * keys, writes optional keys only when set, and refuses tones that are not finite. The rest covers
 * turning a profile back into a request, preset mapping with equality and hashing, exact option id
 * parsing with fallbacks, and the fixed bounds that turn a stored tone into a level. The helpers
 * rebuild a known-good object with one key removed or replaced, so each failing body differs from
 * a passing one by a single member.
 */
#include "persona/AddressingStyleOption.h"
#include "persona/InitiativeOption.h"
#include "persona/MessageLengthOption.h"
#include "persona/PersonaDictionariesResponse.h"
#include "persona/PersonaError.h"
#include "persona/PersonaPreset.h"
#include "persona/PersonaPresetResponse.h"
#include "persona/PersonaPresetUpdateRequest.h"
#include "persona/PersonaProfileResponse.h"
#include "persona/PersonaProfileUpdateRequest.h"
#include "persona/PersonaTemplateDetailResponse.h"
#include "persona/PersonaTemplateSummaryResponse.h"
#include "persona/SelfDisclosureOption.h"
#include "persona/TemplateSelectionRequest.h"
#include "persona/ToneLevel.h"

#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// A valid profile with every member, a null template_id and an unknown "extra" key; the decode
// must ignore that key, since this body decodes cleanly.
QJsonObject profileJson()
{
    return QJsonDocument::fromJson(R"({
        "id": "p1", "avatar_id": 7, "archetype": "Calm Mentor", "is_custom": false,
        "preset_key": "calm_mentor", "template_id": null,
        "core_traits": ["wise"], "interests": ["Books", "Chess"], "background": "Steady.",
        "msg_length": "long", "initiative": "medium", "self_disclosure": "never", "addressing_style": "you_formal",
        "topic_blocked": [], "tone_friendliness": 0.7, "tone_warmth": 0.6, "tone_energy": 0.3,
        "tone_humor_level": 0.3, "tone_emoji_freq": 0.15,
        "created_at": "2025-03-01T09:15:00.123Z", "updated_at": "2025-03-01T09:15:00.123Z", "extra": 1})")
        .object();
}

// The object is taken by value, so each call starts from a fresh copy; the result is serialized
// bytes ready for decode.
QByteArray without(QJsonObject object, const QString &key)
{
    object.remove(key);
    return QJsonDocument(object).toJson();
}

QByteArray with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return QJsonDocument(object).toJson();
}

// A valid dictionaries body with some empty option lists, an integer schema_version and an unknown
// key.
QJsonObject dictionariesJson()
{
    return QJsonDocument::fromJson(R"({
        "interest_categories": [{"id": "arts", "title": "Arts", "items": ["Music", "Film"]}],
        "blocked_topics": ["Politics"],
        "msg_length_options": [{"id": "short", "label": "Short", "description": "A line or two"}],
        "initiative_options": [], "self_disclosure_options": [], "addressing_style_options": [],
        "tone_levels": [{"id": "low", "label": "Low", "description": "Quiet", "numeric_value": 0.2}],
        "default_msg_length_id": "medium", "default_initiative_id": "medium",
        "default_self_disclosure_id": "sometimes", "default_addressing_style_id": "you",
        "default_tone_level_id": "medium", "schema_version": 3, "unknown": true})")
        .object();
}

QStringList keysOf(const QByteArray &json)
{
    QStringList keys = QJsonDocument::fromJson(json).object().keys();
    // The keys are sorted so the expected list can be written in alphabetical order.
    keys.sort();
    return keys;
}
} // namespace

TEST(PersonaRecordsTest, ProfilesDecodeStrictlyAndOptionalsMayBeAbsentOrNull)
{
    const PersonaProfileResponse profile = PersonaProfileResponse::decode(QJsonDocument(profileJson()).toJson());
    EXPECT_EQ(profile.avatar_id, 7);
    EXPECT_EQ(profile.preset_key, QStringLiteral("calm_mentor"));
    // A null template_id decodes to an empty optional.
    EXPECT_FALSE(profile.template_id);
    EXPECT_EQ(profile.interests, (QStringList{QStringLiteral("Books"), QStringLiteral("Chess")}));
    EXPECT_EQ(profile.created_at, QStringLiteral("2025-03-01T09:15:00.123Z")); // text as sent
    EXPECT_DOUBLE_EQ(profile.tone_emoji_freq, 0.15);

    // An absent background and a null background both decode to an empty optional.
    EXPECT_FALSE(PersonaProfileResponse::decode(without(profileJson(), QStringLiteral("background"))).background);
    EXPECT_FALSE(PersonaProfileResponse::decode(with(profileJson(), QStringLiteral("background"), QJsonValue()))
                     .background);

    // Required members: missing, null or of another type fail the whole body.
    for (const QString &key : {QStringLiteral("msg_length"), QStringLiteral("topic_blocked"),
                               QStringLiteral("tone_energy"), QStringLiteral("is_custom")}) {
        // The streamed key names which member was being tested when a case fails.
        EXPECT_THROW(PersonaProfileResponse::decode(without(profileJson(), key)), DecodingError) << key.toStdString();
        EXPECT_THROW(PersonaProfileResponse::decode(with(profileJson(), key, QJsonValue())), DecodingError);
    }
    // avatar_id must be an integer, so 7.5 fails even though it is a number.
    EXPECT_THROW(PersonaProfileResponse::decode(with(profileJson(), QStringLiteral("avatar_id"), 7.5)), DecodingError);
    // A list of numbers where strings are expected fails.
    EXPECT_THROW(PersonaProfileResponse::decode(with(profileJson(), QStringLiteral("interests"), QJsonArray{1})),
                 DecodingError);
    // A top-level array instead of an object fails.
    EXPECT_THROW(PersonaProfileResponse::decode("[]"), DecodingError);

    // A shared profile has the same persona fields without the avatar's.
    QJsonObject detail = profileJson();
    // A shared profile does not require avatar_id or is_custom; the unknown "extra" key is still
    // present and is ignored.
    detail.remove(QStringLiteral("avatar_id"));
    detail.remove(QStringLiteral("is_custom"));
    const PersonaTemplateDetailResponse shared = PersonaTemplateDetailResponse::decode(QJsonDocument(detail).toJson());
    EXPECT_EQ(shared.archetype, profile.archetype);
    EXPECT_EQ(shared.addressing_style, QStringLiteral("you_formal"));

    // In summaries, preset_key may be null and background may be absent; hasBackground is false in
    // both of these entries.
    const QList<PersonaTemplateSummaryResponse> summaries = PersonaTemplateSummaryResponse::decodeList(
        R"([{"id":"t1","archetype":"A","created_at":"c","updated_at":"u"},
            {"id":"t2","archetype":"B","background":"  ","preset_key":null,"created_at":"c","updated_at":"u"}])");
    ASSERT_EQ(summaries.size(), 2);
    EXPECT_FALSE(summaries[0].hasBackground());
    EXPECT_FALSE(summaries[1].hasBackground()); // white space only
    // An entry without archetype makes the whole list fail, not just that entry.
    EXPECT_THROW(PersonaTemplateSummaryResponse::decodeList(R"([{"id":"t1","created_at":"c","updated_at":"u"}])"),
                 DecodingError);
}

TEST(PersonaRecordsTest, DictionariesIgnoreUnknownKeysAndWantAnIntegerVersion)
{
    const PersonaDictionariesResponse dictionaries =
        PersonaDictionariesResponse::decode(QJsonDocument(dictionariesJson()).toJson());
    EXPECT_EQ(dictionaries.schema_version, 3);
    ASSERT_EQ(dictionaries.interest_categories.size(), 1);
    EXPECT_EQ(dictionaries.interest_categories[0].items, (QStringList{QStringLiteral("Music"), QStringLiteral("Film")}));
    EXPECT_DOUBLE_EQ(dictionaries.tone_levels[0].numeric_value, 0.2);

    // The version must be a JSON integer: both 3.5 and the string "3" are rejected.
    EXPECT_THROW(PersonaDictionariesResponse::decode(with(dictionariesJson(), QStringLiteral("schema_version"), 3.5)),
                 DecodingError);
    EXPECT_THROW(PersonaDictionariesResponse::decode(with(dictionariesJson(), QStringLiteral("schema_version"), "3")),
                 DecodingError);
    // Option lists may be empty but must be present.
    EXPECT_THROW(PersonaDictionariesResponse::decode(without(dictionariesJson(), QStringLiteral("initiative_options"))),
                 DecodingError);
    // A tone level without numeric_value fails.
    EXPECT_THROW(PersonaDictionariesResponse::decode(
                     with(dictionariesJson(), QStringLiteral("tone_levels"),
                          QJsonArray{QJsonObject{{"id", "low"}, {"label", "Low"}, {"description", "Quiet"}}})),
                 DecodingError);
}

TEST(PersonaRecordsTest, RequestsWriteRequiredKeysAndOnlyTheOptionalsThatAreSet)
{
    PersonaProfileUpdateRequest bare;
    bare.archetype = QStringLiteral("Scout");
    bare.msg_length = QStringLiteral("short");
    bare.initiative = QStringLiteral("low");
    bare.self_disclosure = QStringLiteral("never");
    bare.addressing_style = QStringLiteral("you");
    // With no optionals set, the encoding holds the five strings set here plus core_traits,
    // interests and topic_blocked, which are written as arrays even when empty: eight keys.
    const QByteArray encoded = bare.encode();
    EXPECT_EQ(keysOf(encoded),
              (QStringList{"addressing_style", "archetype", "core_traits", "initiative", "interests", "msg_length",
                           "self_disclosure", "topic_blocked"}));
    EXPECT_TRUE(QJsonDocument::fromJson(encoded).object().value(QStringLiteral("topic_blocked")).isArray());

    PersonaProfileUpdateRequest full = bare;
    full.is_custom = false;
    full.preset_key = QStringLiteral("witty_companion");
    full.background = QString(); // present though empty
    full.tone_warmth = 0.85;
    // Eight keys plus is_custom, preset_key, background and tone_warmth make twelve; an empty
    // background string still counts as set.
    EXPECT_EQ(keysOf(full.encode()).size(), 12);
    // A false is written as false, not left out.
    EXPECT_EQ(QJsonDocument::fromJson(full.encode()).object().value(QStringLiteral("is_custom")), QJsonValue(false));

    // NaN and infinity both make encode throw a PersonaError of kind decodingError.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        PersonaProfileUpdateRequest broken = bare;
        broken.tone_humor_level = bad;
        try {
            broken.encode();
            ADD_FAILURE() << "a tone that is not finite was encoded";
        } catch (const PersonaError &error) {
            EXPECT_EQ(error.kind(), PersonaError::Kind::decodingError);
        }
    }

    const PersonaPresetUpdateRequest preset{false, QStringLiteral("calm_mentor")};
    // The bytes are compared exactly: compact JSON with is_custom before preset_key.
    EXPECT_EQ(preset.encode(), QByteArray(R"({"is_custom":false,"preset_key":"calm_mentor"})"));
    const TemplateSelectionRequest selection{QStringLiteral("t1")};
    EXPECT_EQ(selection.encode(), QByteArray(R"({"template_id":"t1"})"));
}

TEST(PersonaRecordsTest, ACustomProfileBecomesASharedProfileRequestWithAllItsFields)
{
    const PersonaProfileResponse profile = PersonaProfileResponse::decode(QJsonDocument(profileJson()).toJson());
    // from keeps is_custom, preset_key and all five tones of the profile, and writes no
    // template_id.
    const PersonaProfileUpdateRequest request = PersonaProfileUpdateRequest::from(profile);
    const QJsonObject json = QJsonDocument::fromJson(request.encode()).object();
    EXPECT_FALSE(json.contains(QStringLiteral("template_id")));
    EXPECT_EQ(json.value(QStringLiteral("is_custom")), QJsonValue(false));
    EXPECT_EQ(json.value(QStringLiteral("preset_key")), QJsonValue(QStringLiteral("calm_mentor")));
    for (const char *tone : {"tone_friendliness", "tone_warmth", "tone_energy", "tone_humor_level", "tone_emoji_freq"})
        EXPECT_DOUBLE_EQ(json.value(QLatin1String(tone)).toDouble(), profileJson().value(QLatin1String(tone)).toDouble());
}

TEST(PersonaRecordsTest, PresetsMapOneToOneAndCompareByEveryField)
{
    const QList<PersonaPresetResponse> responses = PersonaPresetResponse::decodeList(
        R"([{"id":"a","display_name":"A","short_label":"a","description":"d","core_traits":["x"],"interests":["i","j"]},
            {"id":"b","display_name":"B","short_label":"b","description":"e","core_traits":[],"interests":[]}])");
    const QList<PersonaPreset> presets = PersonaPreset::from(responses);
    ASSERT_EQ(presets.size(), 2);
    EXPECT_EQ(presets[0].displayName, QStringLiteral("A"));
    EXPECT_EQ(presets[0].interests, (QStringList{QStringLiteral("i"), QStringLiteral("j")}));
    EXPECT_EQ(presets[1].id, QStringLiteral("b"));

    // Equality and qHash take every field into account, down to single list elements: changing one
    // interest breaks both.
    PersonaPreset other = presets[0];
    EXPECT_EQ(other, presets[0]);
    EXPECT_EQ(qHash(other), qHash(presets[0]));
    other.interests[1] = QStringLiteral("k");
    EXPECT_NE(other, presets[0]);
    EXPECT_NE(qHash(other), qHash(presets[0]));
    // A preset entry missing its other members fails decoding.
    EXPECT_THROW(PersonaPresetResponse::decodeList(R"([{"id":"a"}])"), DecodingError);
}

TEST(PersonaVocabularyTest, IdsParseExactlyAndFallBackToTheBuilderDefaults)
{
    // parse matches ids exactly and is case-sensitive; anything else falls back to medium for
    // length and initiative, sometimes for self-disclosure and you for addressing style.
    EXPECT_EQ(MessageLengthOption::parse(u"long").key(), MessageLengthKey::long_);
    EXPECT_EQ(MessageLengthOption::parse(u"Long").key(), MessageLengthKey::medium);
    EXPECT_EQ(InitiativeOption::parse(u" high").key(), InitiativeKey::medium);
    EXPECT_EQ(SelfDisclosureOption::parse(u"always").key(), SelfDisclosureKey::sometimes);
    EXPECT_EQ(AddressingStyleOption::parse(u"you_formal").key(), AddressingStyleKey::youFormal);
    EXPECT_EQ(AddressingStyleOption::parse(u"youFormal").key(), AddressingStyleKey::you);
    // keyFromRawValue gives an empty optional for an unknown id instead of falling back.
    EXPECT_FALSE(AddressingStyleOption::keyFromRawValue(u"YOU"));

    QStringList ids;
    for (const MessageLengthOption &option : MessageLengthOption::all())
        ids.append(option.id());
    // all() lists the options in the order short, medium, long.
    EXPECT_EQ(ids, (QStringList{"short", "medium", "long"}));
    EXPECT_EQ(AddressingStyleOption::all().size(), 2);
    // A default-constructed option is sometimes.
    EXPECT_EQ(SelfDisclosureOption().id(), QStringLiteral("sometimes"));
    // An option hashes the same as its id string.
    EXPECT_EQ(qHash(InitiativeOption(InitiativeKey::low)), qHash(QStringLiteral("low")));
}

TEST(PersonaVocabularyTest, StoredTonesReadByFixedBounds)
{
    // Values up to 0.33, negatives included, read low; 0.34 through 0.669 read medium; 0.67 and
    // above read high; NaN reads medium.
    const std::pair<double, ToneLevelKind> cases[] = {
        {-1.0, ToneLevelKind::low},   {0.0, ToneLevelKind::low},    {0.33, ToneLevelKind::low},
        {0.34, ToneLevelKind::medium}, {0.5, ToneLevelKind::medium}, {0.669, ToneLevelKind::medium},
        {0.67, ToneLevelKind::high},  {1.0, ToneLevelKind::high},   {std::nan(""), ToneLevelKind::medium},
    };
    for (const auto &[value, kind] : cases)
        EXPECT_EQ(ToneLevel::fromToneValue(value).kind(), kind) << value;
}
