#pragma once

#include "Records.h"

#include <QHash>
#include <QString>

#include <optional>

class Database;

// What the companion keeps per avatar: the runtime switches, the
// relationship, the dynamic tone and the long-term memories.
class CompanionStore
{
public:
    explicit CompanionStore(const Database &database);

    AvatarSettingsRecord settings(qint64 avatarId) const; // defaults when never written
    void saveSettings(const AvatarSettingsRecord &settings);

    std::optional<RelationshipRecord> relationship(qint64 avatarId) const;
    // One exchange with the user: friendly ones bring the avatar closer, a
    // hostile one starts a conflict, an apology ends it.
    RelationshipRecord recordInteraction(qint64 avatarId, bool hostile, bool apology);
    void resetRelationship(qint64 avatarId);
    static QString stageFor(double closeness);

    double warmth(qint64 avatarId) const; // 0.5 when never changed
    void shiftWarmth(qint64 avatarId, double delta);
    void resetTone(qint64 avatarId);

    QHash<QString, QString> memories(qint64 avatarId) const;
    void remember(qint64 avatarId, const QString &key, const QString &value);
    void resetMemory(qint64 avatarId);

private:
    const Database &m_database;
};
