#pragma once

#include "Records.h"

#include <QList>
#include <QString>

#include <optional>

class Database;

// Shared profiles (persona templates) per user and the persona profile of
// each avatar. A profile bound to a shared profile shows that shared
// profile's current persona.
class PersonaStore
{
public:
    explicit PersonaStore(const Database &database);

    QList<PersonaTemplateRecord> templates(const QString &userId) const;
    std::optional<PersonaTemplateRecord> findTemplate(const QString &userId, const QString &templateId) const;
    PersonaTemplateRecord createTemplate(const QString &userId, const PersonaFields &persona);
    std::optional<PersonaTemplateRecord> updateTemplate(const QString &userId, const QString &templateId,
                                                        const PersonaFields &persona);
    // Deletes a shared profile. The avatars that follow it either get their
    // own copy of it as a custom profile, or lose their profile.
    bool deleteTemplate(const QString &userId, const QString &templateId, bool copyForAvatars);

    std::optional<PersonaProfileRecord> profile(qint64 avatarId) const;
    PersonaProfileRecord saveProfile(qint64 avatarId, bool isCustom, const std::optional<QString> &templateId,
                                     const PersonaFields &persona);
    bool deleteProfile(qint64 avatarId);

private:
    const Database &m_database;
};
