/*
 * Turns a persona into the JSON body used by the profile and template writes, and builds such a
 * body from a decoded profile.
 */
#include "PersonaProfileUpdateRequest.h"

#include "PersonaJson.h"
#include "PersonaProfileResponse.h"

#include <QJsonArray>

QByteArray PersonaProfileUpdateRequest::encode() const
{
    // Required fields are always written, even when empty. Optional ones are written only when
    // set, so an unset is_custom, preset_key, template_id or background leaves its key out instead
    // of sending a value.
    QJsonObject object;
    object.insert(QStringLiteral("archetype"), archetype);
    if (is_custom)
        object.insert(QStringLiteral("is_custom"), *is_custom);
    if (preset_key)
        object.insert(QStringLiteral("preset_key"), *preset_key);
    if (template_id)
        object.insert(QStringLiteral("template_id"), *template_id);
    object.insert(QStringLiteral("core_traits"), QJsonArray::fromStringList(core_traits));
    object.insert(QStringLiteral("interests"), QJsonArray::fromStringList(interests));
    if (background)
        object.insert(QStringLiteral("background"), *background);
    object.insert(QStringLiteral("msg_length"), msg_length);
    object.insert(QStringLiteral("initiative"), initiative);
    object.insert(QStringLiteral("self_disclosure"), self_disclosure);
    object.insert(QStringLiteral("addressing_style"), addressing_style);
    object.insert(QStringLiteral("topic_blocked"), QJsonArray::fromStringList(topic_blocked));
    // Each tone is paired with its JSON key by reference to the member, so the loop below writes
    // only the tones that are set and leaves insertTone to check each value.
    const std::pair<const char *, const std::optional<double> &> tones[] = {
        {"tone_friendliness", tone_friendliness},
        {"tone_warmth", tone_warmth},
        {"tone_energy", tone_energy},
        {"tone_humor_level", tone_humor_level},
        {"tone_emoji_freq", tone_emoji_freq},
    };
    for (const auto &[key, value] : tones) {
        if (value)
            PersonaJson::insertTone(object, QString::fromLatin1(key), *value);
    }
    return RecordJson::compact(object);
}

// Copies is_custom and preset_key but leaves template_id unset and ignores id and the timestamps,
// so encoding the result never sends a template id.
PersonaProfileUpdateRequest PersonaProfileUpdateRequest::from(const PersonaProfileResponse &profile)
{
    PersonaProfileUpdateRequest request;
    request.archetype = profile.archetype;
    request.is_custom = profile.is_custom;
    request.preset_key = profile.preset_key;
    request.core_traits = profile.core_traits;
    request.interests = profile.interests;
    request.background = profile.background;
    request.msg_length = profile.msg_length;
    request.initiative = profile.initiative;
    request.self_disclosure = profile.self_disclosure;
    request.addressing_style = profile.addressing_style;
    request.topic_blocked = profile.topic_blocked;
    request.tone_friendliness = profile.tone_friendliness;
    request.tone_warmth = profile.tone_warmth;
    request.tone_energy = profile.tone_energy;
    request.tone_humor_level = profile.tone_humor_level;
    request.tone_emoji_freq = profile.tone_emoji_freq;
    return request;
}
