/*
 * Converts the server's records into the JSON objects its replies send, and converts persona
 * fields back. personaFieldsFromStored reads persona fields from stored JSON, and personaUpdate
 * reads them from a request body through JsonBody, which checks them. Optional record values are
 * left out of an object when unset instead of written as null; a message's parent_id is the
 * exception and is written as null. Profiles, templates and personaFields all write through
 * putPersona, so their persona keys match.
 */
#include "JsonRecords.h"

#include "HttpError.h"
#include "JsonBody.h"

#include <QDateTime>

namespace JsonRecords {
namespace {
void putOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    // An unset value leaves the key out entirely, so readers must treat a missing key as unset.
    if (value)
        object.insert(key, *value);
}

QJsonArray texts(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QStringList textsFrom(const QJsonValue &value)
{
    // A value that is not an array gives an empty list, and an item that is not a string becomes
    // an empty string.
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}

// The persona members shared by profiles and shared profiles.
void putPersona(QJsonObject &object, const PersonaFields &fields)
{
    // These keys are the ones personaFieldsFromStored reads back, so a key renamed here must be
    // renamed there too.
    object.insert(QStringLiteral("archetype"), fields.archetype);
    putOptional(object, QStringLiteral("preset_key"), fields.presetKey);
    object.insert(QStringLiteral("core_traits"), texts(fields.coreTraits));
    object.insert(QStringLiteral("interests"), texts(fields.interests));
    putOptional(object, QStringLiteral("background"), fields.background);
    object.insert(QStringLiteral("msg_length"), fields.msgLength);
    object.insert(QStringLiteral("initiative"), fields.initiative);
    object.insert(QStringLiteral("self_disclosure"), fields.selfDisclosure);
    object.insert(QStringLiteral("addressing_style"), fields.addressingStyle);
    object.insert(QStringLiteral("topic_blocked"), texts(fields.topicBlocked));
    object.insert(QStringLiteral("tone_friendliness"), fields.toneFriendliness);
    object.insert(QStringLiteral("tone_warmth"), fields.toneWarmth);
    object.insert(QStringLiteral("tone_energy"), fields.toneEnergy);
    object.insert(QStringLiteral("tone_humor_level"), fields.toneHumorLevel);
    object.insert(QStringLiteral("tone_emoji_freq"), fields.toneEmojiFreq);
}
} // namespace

QJsonObject user(const UserRecord &user)
{
    QJsonObject object{{QStringLiteral("id"), user.id}, {QStringLiteral("name"), user.name}};
    putOptional(object, QStringLiteral("email"), user.email);
    putOptional(object, QStringLiteral("gender"), user.gender);
    putOptional(object, QStringLiteral("birthDate"), user.birthDate);
    // The nested rpmUser object appears only when an rpm user id is set, and it repeats the user's
    // own id as userId.
    if (user.rpmUserId)
        object.insert(QStringLiteral("rpmUser"),
                      QJsonObject{{QStringLiteral("userId"), user.id}, {QStringLiteral("rpmUserId"), *user.rpmUserId}});
    return object;
}

QJsonObject tokenPair(const IssuedTokens &tokens)
{
    // token_type is always "Bearer"; expires_in is passed through from the issued tokens as given.
    return {{QStringLiteral("access_token"), tokens.accessToken},
            {QStringLiteral("refresh_token"), tokens.refreshToken},
            {QStringLiteral("token_type"), QStringLiteral("Bearer")},
            {QStringLiteral("expires_in"), tokens.expiresIn}};
}

QJsonObject avatar(const AvatarRecord &avatar)
{
    QJsonObject object{{QStringLiteral("id"), avatar.id},
                       {QStringLiteral("user_id"), avatar.userId},
                       {QStringLiteral("rpm_avatar_id"), avatar.rpmAvatarId},
                       {QStringLiteral("gender"), avatar.gender},
                       {QStringLiteral("is_active"), avatar.isActive},
                       {QStringLiteral("created_at"), avatar.createdAt},
                       {QStringLiteral("updated_at"), avatar.updatedAt}};
    putOptional(object, QStringLiteral("name"), avatar.name);
    return object;
}

QJsonObject relationship(const RelationshipRecord &relationship)
{
    QJsonObject object{{QStringLiteral("closeness"), relationship.closeness},
                       {QStringLiteral("trust"), relationship.trust},
                       {QStringLiteral("interaction_score"), relationship.interactionScore},
                       {QStringLiteral("stage"), relationship.stage},
                       {QStringLiteral("in_conflict"), relationship.inConflict}};
    // last_conflict_at is left out when no conflict has been recorded.
    putOptional(object, QStringLiteral("last_conflict_at"), relationship.lastConflictAt);
    return object;
}

QJsonObject personaSummary(const PersonaProfileRecord &profile)
{
    // Only archetype, is_custom and preset_key are written, not the traits or tone values.
    QJsonObject object{{QStringLiteral("archetype"), profile.persona.archetype},
                       {QStringLiteral("is_custom"), profile.isCustom}};
    putOptional(object, QStringLiteral("preset_key"), profile.persona.presetKey);
    return object;
}

QJsonObject overviewEntry(const AvatarRecord &avatarRecord, const std::optional<PersonaProfileRecord> &profile,
                          const std::optional<RelationshipRecord> &relationshipRecord)
{
    // The avatar is always present; persona_summary and relationship are added only when given. An
    // avatar with neither gives just {"avatar": {...}}.
    QJsonObject object{{QStringLiteral("avatar"), avatar(avatarRecord)}};
    if (profile)
        object.insert(QStringLiteral("persona_summary"), personaSummary(*profile));
    if (relationshipRecord)
        object.insert(QStringLiteral("relationship"), relationship(*relationshipRecord));
    return object;
}

QJsonObject avatarSettings(const AvatarSettingsRecord &settings)
{
    return {{QStringLiteral("avatar_id"), settings.avatarId},
            {QStringLiteral("use_persona_profile"), settings.usePersonaProfile},
            {QStringLiteral("use_dynamic_tone"), settings.useDynamicTone},
            {QStringLiteral("use_relationships"), settings.useRelationships},
            {QStringLiteral("use_memory"), settings.useMemory},
            {QStringLiteral("use_topic_blocking"), settings.useTopicBlocking},
            {QStringLiteral("use_auto_evaluation"), settings.useAutoEvaluation}};
}

QJsonObject serviceAvatarMetadata(const ServiceAvatarRecord &avatar)
{
    // partner, bodyType and outfitVersion are fixed values; only id, outfitGender and the
    // timestamps come from the record.
    return {{QStringLiteral("id"), avatar.id},
            {QStringLiteral("partner"), QStringLiteral("murrowvane")},
            {QStringLiteral("bodyType"), QStringLiteral("fullbody")},
            {QStringLiteral("outfitGender"), avatar.body},
            {QStringLiteral("outfitVersion"), 2},
            {QStringLiteral("createdAt"), avatar.createdAt},
            {QStringLiteral("updatedAt"), avatar.updatedAt}};
}

QJsonObject topic(const TopicRecord &topic)
{
    QJsonObject object{{QStringLiteral("id"), topic.id},
                       {QStringLiteral("name"), topic.name},
                       {QStringLiteral("user_id"), topic.userId},
                       {QStringLiteral("created_at"), topic.createdAt}};
    // folder_id is omitted for a topic that is not in a folder.
    putOptional(object, QStringLiteral("folder_id"), topic.folderId);
    return object;
}

QJsonObject topicsPage(const QList<TopicRecord> &topics, qint64 total, qint64 limit, qint64 offset)
{
    QJsonArray items;
    for (const TopicRecord &record : topics)
        items.append(topic(record));
    // items holds only this page, while total, limit and offset are echoed exactly as the caller
    // passed them.
    return {{QStringLiteral("items"), items},
            {QStringLiteral("total"), total},
            {QStringLiteral("limit"), limit},
            {QStringLiteral("offset"), offset}};
}

QJsonObject message(const MessageRecord &message)
{
    // parent_id is written as JSON null for a message without a parent, so the key is always
    // present.
    return {{QStringLiteral("id"), message.id},
            {QStringLiteral("sender"), message.sender},
            {QStringLiteral("message"), message.message},
            {QStringLiteral("topic_id"), message.topicId},
            {QStringLiteral("parent_id"), message.parentId ? QJsonValue(*message.parentId) : QJsonValue()},
            {QStringLiteral("created_at"), message.createdAt}};
}

QJsonObject messagesPage(const QList<MessageRecord> &messages, qint64 page, qint64 pageSize, qint64 total)
{
    QJsonArray items;
    for (const MessageRecord &record : messages)
        items.append(message(record));
    // total_pages rounds up: total 45 with page_size 20 gives (45 + 19) / 20 = 3, and total 0
    // gives 0.
    return {{QStringLiteral("messages"), items},
            {QStringLiteral("page"), page},
            {QStringLiteral("page_size"), pageSize},
            {QStringLiteral("total"), total},
            {QStringLiteral("total_pages"), (total + pageSize - 1) / pageSize}};
}

QJsonObject replyChunk(const QString &content, const QString &topicId, const QString &emotionHint, bool complete)
{
    // The timestamp is taken when each chunk is built, in UTC ISO 8601 at whole seconds, so the
    // chunks of one reply may differ.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    return {{QStringLiteral("type"), QStringLiteral("message")},
            {QStringLiteral("content"), content},
            {QStringLiteral("topic_id"), topicId},
            {QStringLiteral("data"),
             QJsonObject{{QStringLiteral("role"), QStringLiteral("model")},
                         {QStringLiteral("timestamp"), now},
                         {QStringLiteral("complete"), complete},
                         {QStringLiteral("emotion_hint"), emotionHint},
                         {QStringLiteral("model_name"), QStringLiteral("murrowvane-local")}}}};
}

QJsonObject errorFrame(const QString &error, int code, const std::optional<QString> &roomId)
{
    QJsonObject object{{QStringLiteral("error"), error}, {QStringLiteral("code"), code}};
    // room_id is added only when the error belongs to a room.
    putOptional(object, QStringLiteral("room_id"), roomId);
    return object;
}

QJsonObject personaProfile(const PersonaProfileRecord &profile)
{
    QJsonObject object{{QStringLiteral("id"), profile.id},
                       {QStringLiteral("avatar_id"), profile.avatarId},
                       {QStringLiteral("is_custom"), profile.isCustom},
                       {QStringLiteral("created_at"), profile.createdAt},
                       {QStringLiteral("updated_at"), profile.updatedAt}};
    // template_id is written only when the profile came from a template.
    putOptional(object, QStringLiteral("template_id"), profile.templateId);
    putPersona(object, profile.persona);
    return object;
}

QJsonObject personaTemplateDetail(const PersonaTemplateRecord &record)
{
    QJsonObject object{{QStringLiteral("id"), record.id},
                       {QStringLiteral("created_at"), record.createdAt},
                       {QStringLiteral("updated_at"), record.updatedAt}};
    putPersona(object, record.persona);
    return object;
}

QJsonObject personaTemplateSummary(const PersonaTemplateRecord &record)
{
    // A summary carries archetype, background and preset_key but no traits or tone values.
    QJsonObject object{{QStringLiteral("id"), record.id},
                       {QStringLiteral("archetype"), record.persona.archetype},
                       {QStringLiteral("created_at"), record.createdAt},
                       {QStringLiteral("updated_at"), record.updatedAt}};
    putOptional(object, QStringLiteral("background"), record.persona.background);
    putOptional(object, QStringLiteral("preset_key"), record.persona.presetKey);
    return object;
}

QJsonObject personaFields(const PersonaFields &fields)
{
    QJsonObject object;
    putPersona(object, fields);
    return object;
}

PersonaFields personaFieldsFromStored(const QJsonObject &object)
{
    const auto optionalText = [&](const QString &key) {
        // Only a string counts as a value here; a missing key, null or any other type gives no
        // value.
        const QJsonValue value = object.value(key);
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    PersonaFields fields;
    fields.archetype = object.value(QStringLiteral("archetype")).toString();
    fields.presetKey = optionalText(QStringLiteral("preset_key"));
    fields.coreTraits = textsFrom(object.value(QStringLiteral("core_traits")));
    fields.interests = textsFrom(object.value(QStringLiteral("interests")));
    fields.background = optionalText(QStringLiteral("background"));
    fields.msgLength = object.value(QStringLiteral("msg_length")).toString(fields.msgLength);
    fields.initiative = object.value(QStringLiteral("initiative")).toString(fields.initiative);
    fields.selfDisclosure = object.value(QStringLiteral("self_disclosure")).toString(fields.selfDisclosure);
    fields.addressingStyle = object.value(QStringLiteral("addressing_style")).toString(fields.addressingStyle);
    fields.topicBlocked = textsFrom(object.value(QStringLiteral("topic_blocked")));
    fields.toneFriendliness = object.value(QStringLiteral("tone_friendliness")).toDouble(fields.toneFriendliness);
    fields.toneWarmth = object.value(QStringLiteral("tone_warmth")).toDouble(fields.toneWarmth);
    fields.toneEnergy = object.value(QStringLiteral("tone_energy")).toDouble(fields.toneEnergy);
    fields.toneHumorLevel = object.value(QStringLiteral("tone_humor_level")).toDouble(fields.toneHumorLevel);
    fields.toneEmojiFreq = object.value(QStringLiteral("tone_emoji_freq")).toDouble(fields.toneEmojiFreq);
    return fields;
}

PersonaUpdate personaUpdate(const JsonBody &body)
{
    PersonaUpdate update;
    PersonaFields &fields = update.fields;
    // The 100-character limit is checked before trimming. A value of only spaces passes that check
    // but is empty after trim, and gets its own 400.
    fields.archetype = body.requiredString(QStringLiteral("archetype"), 100).trimmed();
    if (fields.archetype.isEmpty())
        throw HttpError::badRequest(QStringLiteral("\"archetype\" must not be empty"));
    // is_custom and template_id stay optional here and are returned beside the fields for the
    // caller to apply.
    update.isCustom = body.optionalBool(QStringLiteral("is_custom"));
    fields.presetKey = body.optionalString(QStringLiteral("preset_key"), 64);
    update.templateId = body.optionalString(QStringLiteral("template_id"), 64);
    // The lists are required: a missing core_traits is a 400, while an empty array is accepted.
    fields.coreTraits = body.stringList(QStringLiteral("core_traits"));
    fields.interests = body.stringList(QStringLiteral("interests"));
    fields.background = body.optionalString(QStringLiteral("background"), 2000, JsonBody::Text::MultiLine);
    fields.msgLength = body.requiredString(QStringLiteral("msg_length"), 32);
    fields.initiative = body.requiredString(QStringLiteral("initiative"), 32);
    fields.selfDisclosure = body.requiredString(QStringLiteral("self_disclosure"), 32);
    fields.addressingStyle = body.requiredString(QStringLiteral("addressing_style"), 32);
    fields.topicBlocked = body.stringList(QStringLiteral("topic_blocked"));
    // Each tone key is optional. When a key is absent, its field keeps the PersonaFields default;
    // when present, it must lie within 0 to 1 inclusive.
    const auto tone = [&](const QString &key, double &target) {
        if (const auto value = body.optionalNumber(key, 0.0, 1.0))
            target = *value;
    };
    tone(QStringLiteral("tone_friendliness"), fields.toneFriendliness);
    tone(QStringLiteral("tone_warmth"), fields.toneWarmth);
    tone(QStringLiteral("tone_energy"), fields.toneEnergy);
    tone(QStringLiteral("tone_humor_level"), fields.toneHumorLevel);
    tone(QStringLiteral("tone_emoji_freq"), fields.toneEmojiFreq);
    return update;
}

QJsonObject appcast(const QString &version, const QString &pageUrl, const QString &publishedAt)
{
    // minimum_system is fixed; the other three values are passed through unchanged.
    return {{QStringLiteral("version"), version},
            {QStringLiteral("page_url"), pageUrl},
            {QStringLiteral("published_at"), publishedAt},
            {QStringLiteral("minimum_system"), QStringLiteral("Debian 12")}};
}
} // namespace JsonRecords
