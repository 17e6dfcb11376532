/*
 * Maps the avatars table to AvatarRecord through Database::run with positional parameters. Every
 * query is scoped by user id together with rpm_avatar_id, so one user's calls never see another
 * user's rows. read turns each row into a record using the fixed column order in columns, and the
 * writers re-read through require to return the stored state.
 */
#include "AvatarStore.h"

#include "Database.h"
#include "HttpError.h"
#include "StoreValues.h"

using namespace StoreValues;

namespace {
// The order here must match the indexes used in read.
const QString columns = QStringLiteral("id, user_id, rpm_avatar_id, gender, is_active, name, created_at, updated_at");

// Any nonzero is_active reads as true. The nullable name goes through optionalText.
AvatarRecord read(const QSqlQuery &row)
{
    AvatarRecord avatar;
    avatar.id = row.value(0).toLongLong();
    avatar.userId = row.value(1).toString();
    avatar.rpmAvatarId = row.value(2).toString();
    avatar.gender = row.value(3).toString();
    avatar.isActive = row.value(4).toInt() != 0;
    avatar.name = optionalText(row.value(5));
    avatar.createdAt = row.value(6).toString();
    avatar.updatedAt = row.value(7).toString();
    return avatar;
}
} // namespace

AvatarStore::AvatarStore(const Database &database)
    : m_database(database)
{
}

// created_at ties, possible between rows written at the same timestamp, are broken by id, keeping
// the order stable.
QList<AvatarRecord> AvatarStore::list(const QString &userId) const
{
    QSqlQuery rows = m_database.run(
        QStringLiteral("SELECT %1 FROM avatars WHERE user_id = ? ORDER BY created_at, id").arg(columns), {userId});
    QList<AvatarRecord> avatars;
    while (rows.next())
        avatars.append(read(rows));
    return avatars;
}

std::optional<AvatarRecord> AvatarStore::find(const QString &userId, const QString &rpmAvatarId) const
{
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT %1 FROM avatars WHERE user_id = ? AND rpm_avatar_id = ?").arg(columns),
        {userId, rpmAvatarId});
    return row.next() ? std::optional<AvatarRecord>(read(row)) : std::nullopt;
}

AvatarRecord AvatarStore::require(const QString &userId, const QString &rpmAvatarId) const
{
    const auto avatar = find(userId, rpmAvatarId);
    if (!avatar)
        throw HttpError::notFound(QStringLiteral("Avatar not found"));
    return *avatar;
}

// A duplicate for the same user gives 409 before the insert. A new avatar starts inactive with no
// name, and re-reading returns the generated id.
AvatarRecord AvatarStore::create(const QString &userId, const QString &rpmAvatarId, const QString &gender)
{
    if (find(userId, rpmAvatarId))
        throw HttpError::conflict(QStringLiteral("Avatar already registered"));
    const QString now = timestamp();
    m_database.run(QStringLiteral("INSERT INTO avatars (user_id, rpm_avatar_id, gender, is_active, created_at, "
                                  "updated_at) VALUES (?, ?, ?, 0, ?, ?)"),
                   {userId, rpmAvatarId, gender, now, now});
    return require(userId, rpmAvatarId);
}

// require runs outside the transaction, so an unknown avatar gives 404 before anything is written.
AvatarRecord AvatarStore::update(const QString &userId, const QString &rpmAvatarId,
                                 const std::optional<QString> &gender, std::optional<bool> isActive,
                                 const std::optional<QString> &name)
{
    const AvatarRecord avatar = require(userId, rpmAvatarId);
    m_database.transaction([&] {
        if (gender)
            m_database.run(QStringLiteral("UPDATE avatars SET gender = ? WHERE id = ?"), {*gender, avatar.id});
        if (name)
            m_database.run(QStringLiteral("UPDATE avatars SET name = ? WHERE id = ?"), {*name, avatar.id});
        // Setting true uses one statement over all the user's rows; (id = ?) leaves exactly this
        // avatar at 1 and the rest at 0. Setting false clears only this one.
        if (isActive && *isActive)
            m_database.run(QStringLiteral("UPDATE avatars SET is_active = (id = ?) WHERE user_id = ?"),
                           {avatar.id, userId});
        else if (isActive)
            m_database.run(QStringLiteral("UPDATE avatars SET is_active = 0 WHERE id = ?"), {avatar.id});
        // updated_at is bumped on every call, even when no field was given.
        m_database.run(QStringLiteral("UPDATE avatars SET updated_at = ? WHERE id = ?"), {timestamp(), avatar.id});
    });
    return require(userId, rpmAvatarId);
}

// Returns false when no row matched, which includes an avatar belonging to another user.
bool AvatarStore::remove(const QString &userId, const QString &rpmAvatarId)
{
    const QSqlQuery query = m_database.run(QStringLiteral("DELETE FROM avatars WHERE user_id = ? AND rpm_avatar_id = ?"),
                                           {userId, rpmAvatarId});
    return query.numRowsAffected() > 0;
}
