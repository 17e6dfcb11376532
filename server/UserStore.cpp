/*
 * Keeps users and the rpm_users table of avatar-service users, with their creator tokens, in the
 * shared Database. A user is matched by provider and account. An rpm user starts anonymous or
 * owned and becomes owned through linkRpmUser; anonymous ones are what staleAnonymousRpmUsers
 * selects. Creator tokens are stored only as TokenService hashes.
 */
#include "UserStore.h"

#include "Database.h"
#include "StoreValues.h"
#include "TokenService.h"

#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

using namespace StoreValues;

namespace {
// Avatar-service ids look like the service's own: 24 lower-case hex digits.
QString newServiceId()
{
    QByteArray bytes(12, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}
} // namespace

UserStore::UserStore(const Database &database)
    : m_database(database)
{
}

UserRecord UserStore::findOrCreate(const QString &provider, const QString &account, const QString &name,
                                   const std::optional<QString> &email)
{
    QSqlQuery row = m_database.run(QStringLiteral("SELECT id FROM users WHERE provider = ? AND account = ?"),
                                   {provider, account});
    // An existing user is returned as stored; a later sign-in does not update its name or email.
    if (row.next())
        return *find(row.value(0).toString());
    // New ids are UUIDs without braces; the email column is NULL when no email is given.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_database.run(QStringLiteral("INSERT INTO users (id, provider, account, name, email, created_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {id, provider, account, name, nullable(email), timestamp()});
    return *find(id);
}

std::optional<UserRecord> UserStore::find(const QString &userId) const
{
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT id, name, email, gender, birth_date, rpm_user_id FROM users WHERE id = ?"), {userId});
    if (!row.next())
        return std::nullopt;
    UserRecord user;
    user.id = row.value(0).toString();
    user.name = row.value(1).toString();
    // NULL columns become std::nullopt, so an unset gender or birth date stays distinct from an
    // empty text.
    user.email = optionalText(row.value(2));
    user.gender = optionalText(row.value(3));
    user.birthDate = optionalText(row.value(4));
    user.rpmUserId = optionalText(row.value(5));
    return user;
}

UserRecord UserStore::updateProfile(const QString &userId, const std::optional<QString> &name,
                                    const std::optional<QString> &gender, const std::optional<QString> &birthDate)
{
    // Each given field is written by its own UPDATE. A field passed as std::nullopt keeps its
    // stored value, and the user is read back afterwards.
    if (name)
        m_database.run(QStringLiteral("UPDATE users SET name = ? WHERE id = ?"), {*name, userId});
    if (gender)
        m_database.run(QStringLiteral("UPDATE users SET gender = ? WHERE id = ?"), {*gender, userId});
    if (birthDate)
        m_database.run(QStringLiteral("UPDATE users SET birth_date = ? WHERE id = ?"), {*birthDate, userId});
    return *find(userId);
}

QString UserStore::createRpmUser(const std::optional<QString> &ownerId)
{
    const QString id = newServiceId();
    m_database.run(QStringLiteral("INSERT INTO rpm_users (id, owner_id, created_at) VALUES (?, ?, ?)"),
                   {id, nullable(ownerId), timestamp()});
    return id;
}

QStringList UserStore::staleAnonymousRpmUsers(const QString &createdBefore, int keep) const
{
    // An anonymous user is selected when it was made before createdBefore, or when it falls
    // outside the newest keep by created_at, with rowid breaking ties. With five anonymous users
    // and keep 3, the two oldest are returned, plus any of the newest three older than the cutoff.
    // A negative keep counts as 0, which selects every anonymous user. The cutoff compares as
    // text, which works because timestamp() sorts as text.
    QSqlQuery rows = m_database.run(
        QStringLiteral("SELECT id FROM rpm_users WHERE owner_id IS NULL AND (created_at < ? OR rowid NOT IN "
                       "(SELECT rowid FROM rpm_users WHERE owner_id IS NULL ORDER BY created_at DESC, rowid DESC "
                       "LIMIT ?))"),
        {createdBefore, std::max(keep, 0)});
    QStringList ids;
    while (rows.next())
        ids.append(rows.value(0).toString());
    return ids;
}

void UserStore::removeRpmUser(const QString &rpmUserId)
{
    // Only the rpm_users row is deleted here.
    m_database.run(QStringLiteral("DELETE FROM rpm_users WHERE id = ?"), {rpmUserId});
}

bool UserStore::rpmUserExists(const QString &rpmUserId) const
{
    return m_database.run(QStringLiteral("SELECT 1 FROM rpm_users WHERE id = ?"), {rpmUserId}).next();
}

std::optional<QString> UserStore::rpmUserOwner(const QString &rpmUserId) const
{
    QSqlQuery row = m_database.run(QStringLiteral("SELECT owner_id FROM rpm_users WHERE id = ?"), {rpmUserId});
    // An unknown id and an anonymous one both give std::nullopt; rpmUserExists tells them apart.
    return row.next() ? optionalText(row.value(0)) : std::nullopt;
}

void UserStore::linkRpmUser(const QString &userId, const QString &rpmUserId)
{
    m_database.transaction([&] {
        // The owner is set only while the row is unowned, so an rpm user that is already owned
        // keeps its owner. The user's rpm_user_id below is set either way.
        m_database.run(QStringLiteral("UPDATE rpm_users SET owner_id = ? WHERE id = ? AND owner_id IS NULL"),
                       {userId, rpmUserId});
        m_database.run(QStringLiteral("UPDATE users SET rpm_user_id = ? WHERE id = ?"), {rpmUserId, userId});
    });
}

QString UserStore::issueCreatorToken(const QString &rpmUserId, qint64 now)
{
    const QString token = TokenService::randomSecret();
    m_database.run(QStringLiteral("DELETE FROM rpm_tokens WHERE expires_at <= ?"), {now});
    // A creator token lasts 24 * 3600 = 86400 seconds from the given now, and expired tokens are
    // purged first.
    m_database.run(QStringLiteral("INSERT INTO rpm_tokens (token_hash, rpm_user_id, expires_at) VALUES (?, ?, ?)"),
                   {TokenService::hashed(token), rpmUserId, now + 24 * 3600});
    return token;
}

std::optional<QString> UserStore::rpmUserOfCreatorToken(const QString &token, qint64 now) const
{
    QSqlQuery row = m_database.run(
        QStringLiteral("SELECT rpm_user_id FROM rpm_tokens WHERE token_hash = ? AND expires_at > ?"),
        {TokenService::hashed(token), now});
    // Expiry is strict: a token whose expires_at equals now is refused.
    return row.next() ? std::optional<QString>(row.value(0).toString()) : std::nullopt;
}
