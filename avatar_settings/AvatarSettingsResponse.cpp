/*
 * Converts one avatar's settings record between JSON and this struct, with both directions driven
 * by one table that pairs each JSON key with a pointer to the bool member it fills. decode reads
 * avatar_id and then walks the table, and encode writes avatar_id and then walks the same table. A
 * new switch needs a member, a row here and a larger array size. AvatarSettingsUpdateRequest looks
 * up its keys in this table by index, so the row order binds that file too.
 */
#include "AvatarSettingsResponse.h"

#include "platform/JsonReader.h"
#include "platform/RecordJson.h"

const std::array<std::pair<QLatin1StringView, AvatarSettingsResponse::Switch>, 6> &AvatarSettingsResponse::switches()
{
    // A function-local static, built on the first call and returned by reference for the rest of
    // the run.
    static const std::array<std::pair<QLatin1StringView, Switch>, 6> table{{
        {QLatin1StringView("use_persona_profile"), &AvatarSettingsResponse::use_persona_profile},
        {QLatin1StringView("use_dynamic_tone"), &AvatarSettingsResponse::use_dynamic_tone},
        {QLatin1StringView("use_relationships"), &AvatarSettingsResponse::use_relationships},
        {QLatin1StringView("use_memory"), &AvatarSettingsResponse::use_memory},
        {QLatin1StringView("use_topic_blocking"), &AvatarSettingsResponse::use_topic_blocking},
        {QLatin1StringView("use_auto_evaluation"), &AvatarSettingsResponse::use_auto_evaluation},
    }};
    return table;
}

AvatarSettingsResponse AvatarSettingsResponse::decode(const QByteArray &json)
{
    const JsonReader reader = JsonReader::parse(json);
    AvatarSettingsResponse settings;
    settings.avatar_id = reader.integer(u"avatar_id");
    for (const auto &[key, field] : switches())
        settings.*field = RecordJson::boolean(reader, QString(key));
    return settings;
}

QByteArray AvatarSettingsResponse::encode() const
{
    QJsonObject object{{QStringLiteral("avatar_id"), avatar_id}};
    for (const auto &[key, field] : switches())
        object.insert(QString(key), this->*field);
    return RecordJson::compact(object);
}
