/*
 * Stores shared persona templates and per-avatar persona profiles in two tables, each persona kept
 * as one compact JSON text column. stored() writes that column and fromStored() reads it back.
 * Templates are looked up by user and id together. Profiles are keyed by avatar id, and
 * saveProfile updates an existing row instead of adding a second. Write methods end by re-reading
 * the row, so callers get the record as the database now holds it.
 */
#include "PersonaStore.h"

#include "Database.h"
#include "JsonRecords.h"
#include "StoreValues.h"

#include <QJsonDocument>
#include <QUuid>

using namespace StoreValues;

namespace {
QString stored(const PersonaFields &persona)
{
    return QString::fromUtf8(QJsonDocument(JsonRecords::personaFields(persona)).toJson(QJsonDocument::Compact));
}

PersonaFields fromStored(const QVariant &text)
{
    // Text that does not parse as a JSON object yields an empty object, so personaFieldsFromStored
    // receives {} instead of failing.
    return JsonRecords::personaFieldsFromStored(QJsonDocument::fromJson(text.toString().toUtf8()).object());
}

QString newId()
{
    // Ids are random UUIDs in 36-character form, without braces.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

PersonaStore::PersonaStore(const Database &database)
    : m_database(database)
{
}

QList<PersonaTemplateRecord> PersonaStore::templates(const QString &userId) const
{
    // Templates come oldest first, and id orders templates that share a created_at value.
    QSqlQuery rows = m_database.run(QStringLiteral("SELECT id, persona, created_at, updated_at FROM persona_templates "
                                                   "WHERE user_id = ? ORDER BY created_at, id"),
                                    {userId});
    QList<PersonaTemplateRecord> list;
    while (rows.next())
        list.append({rows.value(0).toString(), fromStored(rows.value(1)), rows.value(2).toString(),
                     rows.value(3).toString()});
    return list;
}

std::optional<PersonaTemplateRecord> PersonaStore::findTemplate(const QString &userId, const QString &templateId) const
{
    QSqlQuery row = m_database.run(QStringLiteral("SELECT id, persona, created_at, updated_at FROM persona_templates "
                                                  "WHERE user_id = ? AND id = ?"),
                                   {userId, templateId});
    if (!row.next())
        return std::nullopt;
    return PersonaTemplateRecord{row.value(0).toString(), fromStored(row.value(1)), row.value(2).toString(),
                                 row.value(3).toString()};
}

PersonaTemplateRecord PersonaStore::createTemplate(const QString &userId, const PersonaFields &persona)
{
    const QString id = newId();
    const QString now = timestamp();
    m_database.run(QStringLiteral("INSERT INTO persona_templates (id, user_id, persona, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {id, userId, stored(persona), now, now});
    // Reads the template back just after inserting it, so the dereference relies on that row being
    // present.
    return *findTemplate(userId, id);
}

std::optional<PersonaTemplateRecord> PersonaStore::updateTemplate(const QString &userId, const QString &templateId,
                                                                  const PersonaFields &persona)
{
    // There is no row check here. An unknown id, or another user's template, updates nothing, and
    // findTemplate then returns nullopt.
    m_database.run(QStringLiteral("UPDATE persona_templates SET persona = ?, updated_at = ? WHERE user_id = ? AND id = ?"),
                   {stored(persona), timestamp(), userId, templateId});
    return findTemplate(userId, templateId);
}

bool PersonaStore::deleteTemplate(const QString &userId, const QString &templateId, bool copyForAvatars)
{
    // Ownership is checked here, so the statements below can match on the template id alone.
    const auto record = findTemplate(userId, templateId);
    if (!record)
        return false;
    // The profile changes and the template delete run in one transaction, so they take effect
    // together.
    m_database.transaction([&] {
        if (copyForAvatars)
            m_database.run(QStringLiteral("UPDATE persona_profiles SET is_custom = 1, template_id = NULL, persona = ?, "
                                          "updated_at = ? WHERE template_id = ?"),
                           {stored(record->persona), timestamp(), templateId});
        else
            m_database.run(QStringLiteral("DELETE FROM persona_profiles WHERE template_id = ?"), {templateId});
        m_database.run(QStringLiteral("DELETE FROM persona_templates WHERE id = ?"), {templateId});
    });
    return true;
}

std::optional<PersonaProfileRecord> PersonaStore::profile(qint64 avatarId) const
{
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT p.id, p.is_custom, p.template_id, p.persona, p.created_at, p.updated_at, t.persona "
                       "FROM persona_profiles p LEFT JOIN persona_templates t ON t.id = p.template_id "
                       "WHERE p.avatar_id = ?"),
        {avatarId});
    if (!row.next())
        return std::nullopt;
    PersonaProfileRecord profile;
    profile.id = row.value(0).toString();
    profile.avatarId = avatarId;
    profile.isCustom = row.value(1).toBool();
    profile.templateId = optionalText(row.value(2));
    // A profile that follows a shared profile shows it as it is now; a custom
    // profile keeps its own fields even when it remembers a template.
    const bool followsTemplate = !profile.isCustom && profile.templateId && !row.value(6).isNull();
    profile.persona = fromStored(followsTemplate ? row.value(6) : row.value(3));
    profile.createdAt = row.value(4).toString();
    profile.updatedAt = row.value(5).toString();
    return profile;
}

PersonaProfileRecord PersonaStore::saveProfile(qint64 avatarId, bool isCustom,
                                               const std::optional<QString> &templateId,
                                               const PersonaFields &persona)
{
    const QString now = timestamp();
    // Whether a profile already exists decides between UPDATE and INSERT. preset_key is filled
    // from persona.presetKey.
    const auto existing = profile(avatarId);
    if (existing)
        m_database.run(QStringLiteral("UPDATE persona_profiles SET is_custom = ?, preset_key = ?, template_id = ?, "
                                      "persona = ?, updated_at = ? WHERE avatar_id = ?"),
                       {isCustom, nullable(persona.presetKey), nullable(templateId), stored(persona), now, avatarId});
    else
        m_database.run(QStringLiteral("INSERT INTO persona_profiles (id, avatar_id, is_custom, preset_key, template_id, "
                                      "persona, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {newId(), avatarId, isCustom, nullable(persona.presetKey), nullable(templateId),
                        stored(persona), now, now});
    // Reads the row back, so a profile linked to a template returns the template's current fields
    // rather than the persona just written.
    return *profile(avatarId);
}

bool PersonaStore::deleteProfile(qint64 avatarId)
{
    // Returns true only when a row was removed; false means the avatar had no profile.
    return m_database.run(QStringLiteral("DELETE FROM persona_profiles WHERE avatar_id = ?"), {avatarId})
               .numRowsAffected()
           > 0;
}
