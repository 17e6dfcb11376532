/*
 * Keeps per-avatar companion state in four tables keyed by avatar id: feature switches,
 * relationship, tone warmth and key/value memories. Each write is one INSERT OR REPLACE, so the
 * first write creates the row and later ones overwrite it whole. Each reset deletes the avatar's
 * rows, so the next read falls back to its default. recordInteraction and shiftWarmth both read
 * the current state, change it in memory and write the full row back.
 */
#include "CompanionStore.h"

#include "Database.h"
#include "StoreValues.h"

#include <algorithm>

using namespace StoreValues;

CompanionStore::CompanionStore(const Database &database)
    : m_database(database)
{
}

AvatarSettingsRecord CompanionStore::settings(qint64 avatarId) const
{
    // With no stored row the record is returned default-constructed, apart from avatarId.
    AvatarSettingsRecord settings;
    settings.avatarId = avatarId;
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT use_persona_profile, use_dynamic_tone, use_relationships, use_memory, "
                       "use_topic_blocking, use_auto_evaluation FROM avatar_settings WHERE avatar_id = ?"),
        {avatarId});
    if (row.next()) {
        settings.usePersonaProfile = row.value(0).toBool();
        settings.useDynamicTone = row.value(1).toBool();
        settings.useRelationships = row.value(2).toBool();
        settings.useMemory = row.value(3).toBool();
        settings.useTopicBlocking = row.value(4).toBool();
        settings.useAutoEvaluation = row.value(5).toBool();
    }
    return settings;
}

void CompanionStore::saveSettings(const AvatarSettingsRecord &settings)
{
    // All six switches are written together; there is no update of a single switch.
    m_database.run(QStringLiteral("INSERT OR REPLACE INTO avatar_settings (avatar_id, use_persona_profile, "
                                  "use_dynamic_tone, use_relationships, use_memory, use_topic_blocking, "
                                  "use_auto_evaluation) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {settings.avatarId, settings.usePersonaProfile, settings.useDynamicTone,
                    settings.useRelationships, settings.useMemory, settings.useTopicBlocking,
                    settings.useAutoEvaluation});
}

std::optional<RelationshipRecord> CompanionStore::relationship(qint64 avatarId) const
{
    QSqlQuery row = m_database.run(QStringLiteral("SELECT closeness, trust, interaction_score, stage, "
                                                  "last_conflict_at, in_conflict FROM relationships WHERE avatar_id = ?"),
                                   {avatarId});
    // No row yet means nullopt; recordInteraction then starts from a default-constructed record.
    if (!row.next())
        return std::nullopt;
    RelationshipRecord relationship;
    relationship.closeness = row.value(0).toDouble();
    relationship.trust = row.value(1).toDouble();
    relationship.interactionScore = row.value(2).toDouble();
    relationship.stage = row.value(3).toString();
    relationship.lastConflictAt = optionalText(row.value(4));
    relationship.inConflict = row.value(5).toBool();
    return relationship;
}

QString CompanionStore::stageFor(double closeness)
{
    // Each bound is exclusive: 0.15 is friendly, not acquaintance, and 0.75 or above is
    // best_friend.
    if (closeness < 0.05)
        return QStringLiteral("stranger");
    if (closeness < 0.15)
        return QStringLiteral("acquaintance");
    if (closeness < 0.3)
        return QStringLiteral("friendly");
    if (closeness < 0.5)
        return QStringLiteral("friend");
    if (closeness < 0.75)
        return QStringLiteral("close_friend");
    return QStringLiteral("best_friend");
}

RelationshipRecord CompanionStore::recordInteraction(qint64 avatarId, bool hostile, bool apology)
{
    RelationshipRecord state = relationship(avatarId).value_or(RelationshipRecord{});
    // Counts every exchange, hostile or not.
    state.interactionScore += 1;
    if (hostile) {
        // A hostile exchange lowers trust by 0.1, floored at 0, and leaves closeness, and so the
        // stage, unchanged.
        state.trust = std::max(0.0, state.trust - 0.1);
        state.inConflict = true;
        state.lastConflictAt = timestamp();
    } else {
        // Example: from a closeness of 0, three friendly exchanges give 0.06, which stageFor maps
        // to acquaintance.
        state.closeness = std::min(1.0, state.closeness + 0.02);
        state.trust = std::min(1.0, state.trust + 0.01);
        // An exchange flagged both hostile and apology counts as hostile and keeps the conflict
        // open.
        if (apology)
            state.inConflict = false;
    }
    // Recomputed on every call, so the stored stage always follows the stored closeness.
    state.stage = stageFor(state.closeness);
    m_database.run(QStringLiteral("INSERT OR REPLACE INTO relationships (avatar_id, closeness, trust, "
                                  "interaction_score, stage, last_conflict_at, in_conflict) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {avatarId, state.closeness, state.trust, state.interactionScore, state.stage,
                    nullable(state.lastConflictAt), state.inConflict});
    return state;
}

void CompanionStore::resetRelationship(qint64 avatarId)
{
    m_database.run(QStringLiteral("DELETE FROM relationships WHERE avatar_id = ?"), {avatarId});
}

double CompanionStore::warmth(qint64 avatarId) const
{
    QSqlQuery row = m_database.run(QStringLiteral("SELECT warmth FROM tone_states WHERE avatar_id = ?"), {avatarId});
    // No row yet means the neutral 0.5.
    return row.next() ? row.value(0).toDouble() : 0.5;
}

void CompanionStore::shiftWarmth(qint64 avatarId, double delta)
{
    // Example: warmth 0.9 shifted by 0.2 is stored as 1.0; shifted by -1 from 0.5 it is stored as
    // 0.0.
    const double value = std::clamp(warmth(avatarId) + delta, 0.0, 1.0);
    m_database.run(QStringLiteral("INSERT OR REPLACE INTO tone_states (avatar_id, warmth) VALUES (?, ?)"),
                   {avatarId, value});
}

void CompanionStore::resetTone(qint64 avatarId)
{
    m_database.run(QStringLiteral("DELETE FROM tone_states WHERE avatar_id = ?"), {avatarId});
}

QHash<QString, QString> CompanionStore::memories(qint64 avatarId) const
{
    // Each key appears at most once, since the table's primary key is (avatar_id, key).
    QSqlQuery rows = m_database.run(QStringLiteral("SELECT key, value FROM memories WHERE avatar_id = ?"), {avatarId});
    QHash<QString, QString> memories;
    while (rows.next())
        memories.insert(rows.value(0).toString(), rows.value(1).toString());
    return memories;
}

void CompanionStore::remember(qint64 avatarId, const QString &key, const QString &value)
{
    // Writing an existing key replaces its value and refreshes updated_at.
    m_database.run(QStringLiteral("INSERT OR REPLACE INTO memories (avatar_id, key, value, updated_at) VALUES (?, ?, ?, ?)"),
                   {avatarId, key, value, timestamp()});
}

void CompanionStore::resetMemory(qint64 avatarId)
{
    m_database.run(QStringLiteral("DELETE FROM memories WHERE avatar_id = ?"), {avatarId});
}
